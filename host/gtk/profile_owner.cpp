#include "gtk/profile_owner.h"

#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "gtk/callback_data.h"
#include "gtk/callback_guard.h"

namespace velmora::gtk {
namespace {

constexpr const char* kOpenWindow = "open-window";
constexpr gint64 kClaimPatienceUs = gint64{10} * G_USEC_PER_SEC;

std::string socket_path_for(const std::string& profile_dir) {
  g_autofree char* beside = g_build_filename(profile_dir.c_str(), "velmora.sock", nullptr);
  if (std::strlen(beside) < sizeof(sockaddr_un::sun_path)) return beside;
  // Too long for a socket address: a per-user runtime folder, named after the profile.
  g_autofree char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, profile_dir.c_str(), -1);
  const std::string name = "velmora-" + std::string(digest).substr(0, 24) + ".sock";
  g_autofree char* runtime = g_build_filename(g_get_user_runtime_dir(), name.c_str(), nullptr);
  return runtime;
}

// Asks the owner for a window; true when it answered "ok".
bool ask_owner(const std::string& socket_path, const std::string& launch) {
  g_autoptr(GSocketAddress) address = g_unix_socket_address_new(socket_path.c_str());
  g_autoptr(GSocketClient) client = g_socket_client_new();
  g_socket_client_set_timeout(client, 10);
  g_autoptr(GSocketConnection) connection =
      g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
  if (!connection) return false;
  const std::string request = std::string(kOpenWindow) + (launch.empty() ? "" : " " + launch) + "\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  if (!g_output_stream_write_all(out, request.data(), request.size(), nullptr, nullptr, nullptr)) return false;
  g_autoptr(GDataInputStream) in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
  g_autofree char* answer = g_data_input_stream_read_line(in, nullptr, nullptr, nullptr);
  return answer && g_strcmp0(answer, "ok") == 0;
}

struct Conversation {
  ProfileOwner* owner;
  GPtr<GSocketConnection> connection;
  GPtr<GDataInputStream> in;
  std::function<void(const std::string&)>* open_window;
};

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  const auto talk = CallbackData<Conversation>::take(data);
  guard_callback("opening a window for a later start", [&] {
    g_autofree char* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result, nullptr, nullptr);
    if (!line) return;
    const std::string_view request(line);
    const std::string_view verb = request.substr(0, request.find(' '));
    if (verb != kOpenWindow) return;
    (*talk->open_window)(std::string(request.substr(std::min(request.size(), verb.size() + 1))));
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(talk->connection.get()));
    g_output_stream_write_all(out, "ok\n", 3, nullptr, nullptr, nullptr);
    g_io_stream_close(G_IO_STREAM(talk->connection.get()), nullptr, nullptr);
  });
}

}  // namespace

ProfileOwner::Outcome ProfileOwner::claim(const std::string& profile_dir, const std::string& launch,
                                          std::string& failure) {
  if (g_mkdir_with_parents(profile_dir.c_str(), 0700) != 0) {
    failure = "cannot create the profile folder " + profile_dir + ": " + g_strerror(errno);
    return Outcome::kUnreachable;
  }
  g_autofree char* lock_path = g_build_filename(profile_dir.c_str(), "velmora.lock", nullptr);
  socket_path_ = socket_path_for(profile_dir);
  const gint64 deadline = g_get_monotonic_time() + kClaimPatienceUs;
  while (true) {
    const int fd = ::open(lock_path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
      failure = std::string("cannot open the profile lock ") + lock_path + ": " + g_strerror(errno);
      return Outcome::kUnreachable;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock_fd_ = fd;
      g_unlink(socket_path_.c_str());  // left by an owner that died
      g_autoptr(GError) error = nullptr;
      socket_ =
          GPtr<GSocket>(g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, &error));
      g_autoptr(GSocketAddress) address = g_unix_socket_address_new(socket_path_.c_str());
      if (!socket_ || !g_socket_bind(socket_.get(), address, FALSE, &error) ||
          !g_socket_listen(socket_.get(), &error)) {
        // Still the owner; later starts will say they cannot reach it.
        g_warning("later starts cannot reach this window: %s", error ? error->message : "no socket");
        socket_ = GPtr<GSocket>();
      }
      return Outcome::kOwner;
    }
    ::close(fd);
    if (ask_owner(socket_path_, launch)) return Outcome::kForwarded;
    if (g_get_monotonic_time() > deadline) break;
    g_usleep(100'000);  // the owner is starting or ending; ask again
  }
  failure = "another velmora process owns the profile in " + profile_dir + " and does not answer";
  return Outcome::kUnreachable;
}

void ProfileOwner::serve(std::function<void(const std::string&)> open_window) {
  open_window_ = std::move(open_window);
  if (!socket_) return;
  service_ = GPtr<GSocketService>(g_socket_service_new());
  g_autoptr(GError) error = nullptr;
  if (!g_socket_listener_add_socket(G_SOCKET_LISTENER(service_.get()), socket_.get(), nullptr, &error)) {
    g_warning("later starts cannot reach this window: %s", error->message);
    return;
  }
  g_signal_connect(service_.get(), "incoming", G_CALLBACK(on_incoming), this);
  g_socket_service_start(service_.get());
}

gboolean ProfileOwner::on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self) {
  auto* owner = static_cast<ProfileOwner*>(self);
  GPtr<GDataInputStream> in(g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection))));
  GDataInputStream* reader = in.get();
  g_data_input_stream_read_line_async(
      reader, G_PRIORITY_DEFAULT, nullptr, on_line,
      CallbackData<Conversation>::give(
          Conversation{owner, GPtr<GSocketConnection>::ref(connection), std::move(in), &owner->open_window_}));
  return TRUE;
}

void ProfileOwner::release() {
  if (service_) {
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
    service_ = GPtr<GSocketService>();
  }
  if (socket_) {
    g_socket_close(socket_.get(), nullptr);
    socket_ = GPtr<GSocket>();
    g_unlink(socket_path_.c_str());
  }
}

ProfileOwner::~ProfileOwner() {
  release();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace velmora::gtk
