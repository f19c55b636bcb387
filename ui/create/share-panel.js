// Where a created vault's share link is shown: the PDF Recap view's link
// (`shareLink`) and the details pane's Share panel. The Share panel keeps the
// last successful link for the rest of the window's life; the copy button
// always copies that one.
let panelLink = null;

export function getPanelLink() {
  return panelLink;
}

export function hideRecapShareLink(page = document) {
  page.getElementById('shareLink')?.classList.add('is-hidden');
}

export function showShareLink(link, page = document) {
  const recapLink = page.getElementById('shareLink');
  if (recapLink) {
    recapLink.href = link;
    recapLink.target = '_blank';
    recapLink.rel = 'noopener';
    recapLink.textContent = link;
    recapLink.classList.remove('is-hidden');
  }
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
