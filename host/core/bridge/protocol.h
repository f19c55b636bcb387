// The page↔host protocol, host side: every operation the page may call, every
// event the host sends the page, and the closed list of error codes a failed
// call answers with. The page's list is ui/host/protocol.js; a test there
// reads this file and checks that the two agree.
//
// A failed call answers { code, detail }: its status, the code in the
// kErrorHeader header and the detail (a sentence for a developer, or the
// code again) as the body. The page turns the code into its own words.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace velmora::bridge::protocol {

// ---- Operations
inline constexpr const char* kGreet = "greet";  // the host's own command, needing no permission
inline constexpr const char* kSaveDialog = "dialog.save";
inline constexpr const char* kMessageBox = "dialog.message";
inline constexpr const char* kConfirmBox = "dialog.confirm";
inline constexpr const char* kWriteFile = "fs.write_file";
inline constexpr const char* kReadFile = "files.read";
inline constexpr const char* kLendFile = "files.lend";
inline constexpr const char* kOpenUrl = "opener.open_url";
inline constexpr const char* kVaultMembers = "vault.members";
inline constexpr const char* kVaultSeal = "vault.seal";
inline constexpr const char* kVaultOpen = "vault.open";
inline constexpr const char* kVaultCommit = "vault.commit";
inline constexpr const char* kVaultDiscard = "vault.discard";
inline constexpr const char* kVaultCancel = "vault.cancel";
// The library's files, named by vault id (library_operations.h).
inline constexpr const char* kLibraryKeep = "library.keep";
inline constexpr const char* kLibraryKept = "library.kept";
inline constexpr const char* kLibraryName = "library.name";
inline constexpr const char* kLibraryExport = "library.export";
inline constexpr const char* kLibraryRoom = "library.room";
inline constexpr const char* kLibraryRemove = "library.remove";
inline constexpr const char* kLibraryClear = "library.clear";
inline constexpr const char* kLibraryList = "library.list";
inline constexpr const char* kAppName = "app.name";
inline constexpr const char* kAppVersion = "app.version";
inline constexpr const char* kAppIdentifier = "app.identifier";
inline constexpr const char* kAppShellVersion = "app.shell_version";
inline constexpr const char* kWindowTitle = "window.title";
inline constexpr const char* kWindowInnerSize = "window.inner_size";
inline constexpr const char* kWindowScaleFactor = "window.scale_factor";
inline constexpr const char* kWindowIsResizable = "window.is_resizable";
inline constexpr const char* kWindowIsDecorated = "window.is_decorated";
inline constexpr const char* kWindowIsMaximized = "window.is_maximized";
inline constexpr const char* kWindowIsFullscreen = "window.is_fullscreen";
inline constexpr const char* kWindowIsVisible = "window.is_visible";
inline constexpr const char* kWindowIsFocused = "window.is_focused";
inline constexpr const char* kWindowIsClosable = "window.is_closable";
inline constexpr const char* kWindowToggleMaximize = "window.toggle_maximize";
// The window bridge of the page's title bar (window.vaultHost, embed/page_scripts.h).
inline constexpr const char* kWindowMinimize = "window.minimize";
inline constexpr const char* kWindowClose = "window.close";
inline constexpr const char* kWindowStartMove = "window.start_move";
inline constexpr const char* kWindowShowMenu = "window.show_menu";
// { lang }: the interface language, which the host's own words follow.
inline constexpr const char* kAppSetLanguage = "app.set_language";

// ---- Page events: a CustomEvent on the page's window, sent by page_event_script.
inline constexpr const char* kNativeDragEvent = "velmora:native-drag";
inline constexpr const char* kNamedFilesEvent = "velmora:named-files";
inline constexpr const char* kLentFileEvent = "velmora:lent-file";
inline constexpr const char* kVaultJobEvent = "velmora:vault-job";
inline constexpr const char* kDownloadEvent = "velmora:download";

// ---- Error codes
inline constexpr const char* kErrorHeader = "Velmora-Error";

enum class ErrorCode {
  // The call itself.
  kBadRequest,        // arguments, body or method the operation cannot take
  kBadCallKey,        // the window's call key is missing or wrong
  kUnknownOperation,  // no such operation
  kNotAllowed,        // not granted to this window, or outside the operation's scope
  kWindowGone,        // the calling window closed before the answer
  kUnknownFile,       // no file of this window has that token
  kForbiddenPath,     // a path this window's save dialog did not give it
  kBadPath,           // a chosen path the host cannot use (not UTF-8)
  kOutOfRange,        // the named file no longer holds the bytes asked for
  kUnknownJob,        // no such job of this window (any more)
  kJobRunning,        // a job of that id runs already
  kInternal,          // the host failed to answer (a fault of ours)
  // The vault library (vault::Failure), as its failure_code names them.
  kNotJson,
  kTruncated,
  kNotAVault,
  kExpired,
  kExhausted,
  kDamaged,
  kWrongPassword,
  kCancelled,
  kNoSpace,
  kNotPrivate,  // no file only this user can read could be made: nothing was decrypted
  kIo,          // any other read or write failure
};

struct ErrorEntry {
  std::string_view name;  // as the page knows it
  ErrorCode code;
  int status;  // the HTTP status it answers with unless its operation says otherwise
};

inline constexpr ErrorEntry kErrorCodes[] = {
    {"bad-request", ErrorCode::kBadRequest, 400},
    {"bad-call-key", ErrorCode::kBadCallKey, 401},
    {"unknown-operation", ErrorCode::kUnknownOperation, 404},
    {"not-allowed", ErrorCode::kNotAllowed, 403},
    {"window-gone", ErrorCode::kWindowGone, 410},
    {"unknown-file", ErrorCode::kUnknownFile, 404},
    {"forbidden-path", ErrorCode::kForbiddenPath, 403},
    {"bad-path", ErrorCode::kBadPath, 400},
    {"out-of-range", ErrorCode::kOutOfRange, 416},
    {"unknown-job", ErrorCode::kUnknownJob, 404},
    {"job-running", ErrorCode::kJobRunning, 409},
    {"internal", ErrorCode::kInternal, 500},
    {"not-json", ErrorCode::kNotJson, 422},
    {"truncated", ErrorCode::kTruncated, 422},
    {"not-a-vault", ErrorCode::kNotAVault, 422},
    {"expired", ErrorCode::kExpired, 422},
    {"exhausted", ErrorCode::kExhausted, 422},
    {"damaged", ErrorCode::kDamaged, 422},
    {"wrong-password", ErrorCode::kWrongPassword, 422},
    {"cancelled", ErrorCode::kCancelled, 422},
    {"no-space", ErrorCode::kNoSpace, 422},
    {"no-private-file", ErrorCode::kNotPrivate, 422},
    {"io", ErrorCode::kIo, 500},
};

// The code's name as the page knows it ("unknown-file").
std::string_view error_name(ErrorCode code);
// The HTTP status a failure of this code answers with unless its operation says otherwise.
int error_status(ErrorCode code);
// The code a vault::failure_code name stands for (kIo for a name it does not know).
ErrorCode vault_error(std::string_view failure_code);

// The script that dispatches the page event `name` with `detail` on the
// page's window. The detail goes in as ASCII-only JSON (other characters
// escaped, text that is not UTF-8 with replacement characters), so no byte of
// it can end the literal or the script.
std::string page_event_script(std::string_view name, const nlohmann::json& detail);

}  // namespace velmora::bridge::protocol
