// Where a created vault's share link is shown in the details pane: the Share
// panel. It keeps the last successful link for the rest of the window's life;
// the copy button always copies that one. (The PDF Recap view shows the link
// of the last vault itself.)
let panelLink = null;

export function showShareLink(link, page = document) {
  panelLink = link;
  const aside = page.getElementById('shareLinkAside');
  if (aside) {
    aside.textContent = link;
    aside.classList.remove('is-hidden');
  }
  page.getElementById('copyShareLinkBtn')?.classList.remove('is-hidden');
  page.getElementById('sharePdfCard')?.classList.add('is-ready');
}

// Copy button: writes the panel's link; `onCopied` runs when the write
// succeeded, `onFailed` with the link when it did not.
export function setupCopyShareLink(button, { onCopied, onFailed }) {
  button?.addEventListener('click', async () => {
    const link = panelLink;
    if (!link) return;
    try {
      await navigator.clipboard.writeText(link);
    } catch {
      onFailed?.(link);
      return;
    }
    onCopied?.(link);
  });
}
