// A workflow's progress bar: shown at its first step, hidden 500 ms after
// the run ends. The bar keeps its width until the next run sets it.
export const PROGRESS_HIDE_DELAY_MS = 500;

export function createProgress(track, bar) {
  let hideTimer = null;
  return {
    start(percent) {
      // A run that starts inside the previous run's 500 ms must stay visible.
      clearTimeout(hideTimer);
      hideTimer = null;
      this.set(percent);
      track?.classList.remove('is-hidden');
    },
    set(percent) {
      if (bar) bar.style.width = `${percent}%`;
    },
    hideLater() {
      clearTimeout(hideTimer);
      hideTimer = setTimeout(() => {
        hideTimer = null;
        track?.classList.add('is-hidden');
      }, PROGRESS_HIDE_DELAY_MS);
    },
  };
}
