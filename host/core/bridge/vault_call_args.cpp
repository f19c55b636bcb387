#include "bridge/vault_call_args.h"

#include <cmath>
#include <optional>

#include "vault/limits.h"

namespace velmora::bridge {
namespace {

using nlohmann::json;

const json* member(const json& args, const char* name) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(name);
  return found == args.end() ? nullptr : &*found;
}

bool absent(const json* value) { return value == nullptr || value->is_null(); }

// A count the page gives as a JSON number: a whole number from 0 up.
std::optional<std::uint64_t> whole_number(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    return n < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(n));
  }
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d >= 18446744073709551616.0) return std::nullopt;
    return static_cast<std::uint64_t>(d);
  }
  return std::nullopt;
}

struct Reader {
  const json& args;
  std::optional<std::string> fault;

  enum class Need { kNonEmpty, kAnyText, kOptional };

  std::string text(const char* name, Need need = Need::kNonEmpty) {
    const json* value = member(args, name);
    if (absent(value) && need == Need::kOptional) return {};
    if (value == nullptr || !value->is_string() ||
        (need == Need::kNonEmpty && value->get_ref<const std::string&>().empty())) {
      fault = fault.value_or(name);
      return {};
    }
    return value->get<std::string>();
  }
};

}  // namespace

Result<std::string> read_text_member(const json& args, const char* name) {
  Reader read{args, {}};
  std::string value = read.text(name);
  if (read.fault) return Error{*read.fault};
  return value;
}

Result<SealCall> read_seal_call(const json& args) {
  Reader read{args, {}};
  SealCall call;
  call.job = read.text("job");
  call.token = read.text("token");
  call.target = read.text("target");
  call.request.password = read.text("password", Reader::Need::kAnyText);
  call.request.file_name = read.text("fileName", Reader::Need::kAnyText);
  call.request.mime_type = read.text("mimeType", Reader::Need::kOptional);
  if (read.fault) return Error{*read.fault};

  const json* key = member(args, "keyLength");
  if (!absent(key)) {
    const auto bits = whole_number(*key);
    if (!bits || (*bits != 128 && *bits != 192 && *bits != 256)) return Error{"keyLength"};
    call.request.key_length = static_cast<int>(*bits);
  }
  if (const json* expires = member(args, "expiresAt"); !absent(expires)) {
    if (!expires->is_string()) return Error{"expiresAt"};
    call.request.expires_at = expires->get<std::string>();
  }
  if (const json* opens = member(args, "maxOpens"); !absent(opens)) {
    const auto count = whole_number(*opens);
    if (!count) return Error{"maxOpens"};
    call.request.max_opens = *count;
  }
  if (const json* keep = member(args, "keep"); !absent(keep)) {
    if (!keep->is_boolean()) return Error{"keep"};
    call.keep = keep->get<bool>();
  }
  if (const json* above = member(args, "libraryAbove"); !absent(above)) {
    const auto chars = whole_number(*above);
    if (!chars) return Error{"libraryAbove"};
    call.library_above = *chars;
  }
  // What the opener would refuse is refused here, before any job starts.
  if (auto fault = vault::seal_members_fault(call.request.file_name, call.request.mime_type, call.request.expires_at)) {
    return Error{*fault};
  }
  return call;
}

Result<OpenCall> read_open_call(const json& args) {
  Reader read{args, {}};
  OpenCall call;
  call.job = read.text("job");
  call.token = read.text("token");
  call.target = read.text("target", Reader::Need::kOptional);
  call.request.password = read.text("password", Reader::Need::kAnyText);
  if (read.fault) return Error{*read.fault};

  const json* now = member(args, "now");
  if (absent(now) || !now->is_number()) return Error{"now"};
  const double moment = now->get<double>();
  if (!std::isfinite(moment) || std::fabs(moment) > 8.64e15) return Error{"now"};
  call.request.now_ms = static_cast<std::int64_t>(std::floor(moment));

  if (const json* record = member(args, "governingRecord"); !absent(record)) {
    if (!record->is_object()) return Error{"governingRecord"};
    call.request.governing_record = nlohmann::ordered_json::parse(record->dump());
  }
  // The password's other forms (NFC, NFD), which the page computes: at most two texts.
  if (const json* forms = member(args, "passwordForms"); !absent(forms)) {
    if (!forms->is_array() || forms->size() > 2) return Error{"passwordForms"};
    for (const json& form : *forms) {
      if (!form.is_string()) return Error{"passwordForms"};
      call.request.password_forms.push_back(form.get<std::string>());
    }
  }
  if (const json* keep = member(args, "keep"); !absent(keep)) {
    if (!keep->is_boolean()) return Error{"keep"};
    call.keep = keep->get<bool>();
  }
  return call;
}

}  // namespace velmora::bridge
