// Drop zone shared by the Create and Open views: a click opens the file
// input's picker once; a drop makes its first file the input's only file and
// runs the same change step as the picker. The picker's type filter does not
// apply to drops.
import { formatBytes } from '../i18n/format.js';
import { displayText } from '../feedback/display-text.js';

// Makes `file` the input's only selected file and runs its change step.
export function setInputFile(input, file) {
  const transfer = new DataTransfer();
  transfer.items.add(file);
  input.files = transfer.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

// "name · size", as the name line shows a chosen file.
export function fileLineText(file) {
  return `${displayText(file.name)} · ${formatBytes(file.size)}`;
}

export function setupDropzone(zone, input, nameLine, onFile) {
  if (!zone || !input) return;
  // Every element under the pointer sends its own enter and leave, so the
  // zone counts them and loses its look only when the drag has left it.
  // The window-wide drop handling sees the same events and leaves a drop on
  // a zone to the zone.
  let depth = 0;
  const accept = (event) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
    zone.classList.add('is-dragover');
  };
  zone.addEventListener('dragenter', (event) => {
    depth += 1;
    accept(event);
  });
  zone.addEventListener('dragover', accept);
  zone.addEventListener('dragleave', () => {
    depth = Math.max(0, depth - 1);
    if (depth === 0) zone.classList.remove('is-dragover');
  });
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    depth = 0;
    zone.classList.remove('is-dragover');
    const file = event.dataTransfer?.files?.[0];
    if (file) setInputFile(input, file);
  });
  zone.addEventListener('click', (event) => {
    // The input's own click (ours, below) bubbles here: one picker per click.
    if (event.target === input) return;
    input.click();
  });
  input.addEventListener('change', () => {
    const file = input.files?.[0];
    if (!file) return;
    if (nameLine) {
      nameLine.textContent = fileLineText(file);
      nameLine.classList.remove('is-hidden');
    }
    onFile?.(file);
  });
}
