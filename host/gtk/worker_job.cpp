#include "gtk/worker_job.h"

#include <gio/gio.h>

#include <memory>

namespace velmora::gtk {
namespace {

struct Job {
  std::function<void()> work;
  std::function<void()> then;
};

}  // namespace

void run_on_worker(std::function<void()> work, std::function<void()> then) {
  auto* job = new Job{std::move(work), std::move(then)};
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        std::unique_ptr<Job> done(static_cast<Job*>(data));
        if (done->then) done->then();
      },
      job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    static_cast<Job*>(data)->work();
    g_task_return_boolean(running, TRUE);
  });
  g_object_unref(task);
}

}  // namespace velmora::gtk
