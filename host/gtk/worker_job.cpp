/*
 * Carries two callables through a GTask: the first runs on a GLib worker thread, the second on the
 * main context that was the caller's when the task was made. Both travel in one heap job.
 */
#include "gtk/worker_job.h"

#include <gio/gio.h>

#include <memory>
#include <utility>

#include "gtk/callback_data.h"
#include "gtk/callback_guard.h"

namespace velmora::gtk {
namespace {

struct Job {
  std::function<void()> work;
  std::function<void()> then;
};

}  // namespace

void run_on_worker(std::function<void()> work, std::function<void()> then) {
  // The completion callback takes the job back; the thread borrows it meanwhile.
  gpointer job = CallbackData<Job>::give(Job{std::move(work), std::move(then)});
  g_autoptr(GTask) task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult*, gpointer data) {
        const auto done = CallbackData<Job>::take(data);
        guard_callback("finishing work of a worker thread", [&] {
          if (done->then) done->then();
        });
      },
      job);
  // No destroy function here: the completion callback already takes the job, and a second owner
  // would free it twice.
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    guard_callback("work on a worker thread", [&] { CallbackData<Job>::borrow(data).work(); });
    g_task_return_boolean(running, TRUE);
  });
}

}  // namespace velmora::gtk
