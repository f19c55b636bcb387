// The PDF Recap view's share link follows the last created vault: its link
// while there is one, hidden otherwise (every press of Create drops the last
// vault until the new one is made).
export function showRecapShareLink(recap, page = document) {
  const link = page.getElementById('shareLink');
  if (!link) return;
  if (!recap?.link) {
    link.classList.add('is-hidden');
    return;
  }
  link.href = recap.link;
  link.target = '_blank';
  link.rel = 'noopener';
  link.textContent = recap.link;
  link.classList.remove('is-hidden');
}
