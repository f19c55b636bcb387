// Window-wide drag and drop: the overlay while something is dragged over the
// window, and the routing of drops that land outside the two drop zones to
// the actions start-up hands in: importVaults(files) and startCreate(file).
import { createDragDepth } from './drag-depth.js';
import { routeDrop } from './drop-routing.js';

const DROP_ZONES = '#dropzone, #dropzoneOpen';

function accept(event) {
  event.preventDefault();
  if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
}

export async function applyDropRouting(event, { importVaults, startCreate }) {
  const onDropZone = event.target instanceof Element && Boolean(event.target.closest(DROP_ZONES));
  const route = routeDrop(event.dataTransfer?.files, { onDropZone });
  if (route.action === 'import') {
    await importVaults(route.files);
  } else if (route.action === 'create') {
    startCreate(route.file);
  }
}

export function initDropHandling(actions) {
  const overlay = document.getElementById('dragOverlay');
  const depth = createDragDepth();
  const hide = () => overlay?.classList.remove('is-active');

  window.addEventListener('dragenter', (event) => {
    accept(event);
    depth.enter();
    overlay?.classList.add('is-active');
  });
  window.addEventListener('dragover', accept);
  window.addEventListener('dragleave', () => {
    if (depth.leave() === 0) hide();
  });
  window.addEventListener('drop', (event) => {
    // No navigation to the dropped file.
    event.preventDefault();
    depth.reset();
    hide();
    applyDropRouting(event, actions);
  });
}
