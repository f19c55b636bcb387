#include "config/app_config.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

namespace velmora::config {
namespace {

struct ConfigJob {
  const std::function<AppConfig()>* step;
  std::optional<AppConfig> config;
  std::string failure;
};

void* run_config_job(void* raw) {
  auto* job = static_cast<ConfigJob*>(raw);
  try {
    job->config = (*job->step)();
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

[[noreturn]] void fatal(const std::string& line, int status) {
  std::fprintf(stderr, "velmora: %s\n", line.c_str());
  std::fflush(stderr);
  std::exit(status);
}

}  // namespace

AppConfig make_app_config(embed::EmbeddedTable files) {
  bool has_start_page = false;
  for (const auto& file : files) has_start_page = has_start_page || file.path == "/index.html";
  if (!has_start_page) throw std::runtime_error("the embedded files have no /index.html");
  AppConfig config;
  config.files = files;
  return config;
}

AppConfig build_app_config(const std::function<AppConfig()>& step, std::size_t stack_bytes) {
  ConfigJob job{&step, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int err = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (err == 0) err = pthread_create(&thread, &attr, run_config_job, &job);
  pthread_attr_destroy(&attr);
  if (err != 0)
    fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(err), kConfigFailureStatus);
  pthread_join(thread, nullptr);
  if (!job.config) fatal("creating the generated configuration failed: " + job.failure, kConfigFailureStatus);
  return std::move(*job.config);
}

}  // namespace velmora::config
