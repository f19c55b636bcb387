// Files the desktop host hands the page. In the desktop app the web view's
// own drop event carries no files (WebKitGTK withholds them), so the host
// takes drops and command-line files itself and announces them with page
// events; a plain browser sends none and this module stays idle.
//   velmora:native-drag   { phase: 'enter' | 'over' | 'leave', x, y }
//   velmora:named-files   { origin: 'drop' | 'argument' | 'chooser' | 'saved',
//                           files: [{ token, name, size, type, lastModified }],
//                           refused: [{ name, reason }], point?: { x, y },
//                           view?: 'create' }
// A drag is replayed as the browser would send it (dragenter/dragover/
// dragleave on the element under the pointer, then drop there with the
// files), so the overlay, the drop zones and the routing stay the ones a
// browser drop uses. A file given on the command line goes straight to its
// view: a vault to Open, anything else to Create (a vault too with
// `view: 'create'`, from velmora --create). Each File goes with its token
// (native-vault.js handOver), so the host's own sealer takes it. Files
// chosen in a file input reach the page through the input itself, and a
// vault the host wrote is read back by whoever asked for it.
import { t } from '../i18n/i18n.js';
import { toast } from '../feedback/index.js';
import { EVENTS } from './protocol.js';
import { hostFilesInput, takeHostFiles } from './host-file-input.js';
import { handOver } from './native-vault.js';

const REFUSAL_KEYS = {
  missing: 'named.missing',
  folder: 'named.folder',
  unreadable: 'named.unreadable',
  'not-a-file': 'named.notAFile',
  'not-local': 'named.notLocal',
  link: 'named.link',
  'file-uri': 'named.notLocal',
};

export function refusalText(reason, name) {
  return t(REFUSAL_KEYS[reason] ?? 'named.unreadable', { name });
}

// A drag event as the browser would dispatch it, carrying `transfer`.
function dragEvent(type, point, transfer) {
  const init = { bubbles: true, cancelable: true, clientX: point.x, clientY: point.y };
  const event = typeof DragEvent === 'function' ? new DragEvent(type, init) : new MouseEvent(type, init);
  Object.defineProperty(event, 'dataTransfer', { value: transfer });
  return event;
}

function elementAt(point, page) {
  return page.elementFromPoint(point.x, point.y) ?? page.body;
}

// Replays the host's drag over the page; returns the drop's handler.
export function createDragReplay(page = document) {
  let under = null;
  const leave = () => {
    under?.dispatchEvent(dragEvent('dragleave', { x: 0, y: 0 }, new DataTransfer()));
    under = null;
  };
  const move = ({ x, y }) => {
    const target = elementAt({ x, y }, page);
    if (target !== under) {
      leave();
      under = target;
      target.dispatchEvent(dragEvent('dragenter', { x, y }, new DataTransfer()));
    }
    target.dispatchEvent(dragEvent('dragover', { x, y }, new DataTransfer()));
  };
  const drop = (point, files) => {
    const target = point ? elementAt(point, page) : (under ?? page.body);
    if (under && under !== target) leave();
    under = null;
    const transfer = new DataTransfer();
    for (const file of files) transfer.items.add(file);
    target.dispatchEvent(dragEvent('drop', point ?? { x: 0, y: 0 }, transfer));
  };
  return {
    drag(detail) {
      if (detail?.phase === 'leave') leave();
      else if (detail && Number.isFinite(detail.x) && Number.isFinite(detail.y)) move(detail);
    },
    drop,
  };
}

// Listens for the host's events. `startCreate(file)` and `startOpen(file)`
// show the Create and Open views with the file chosen; `isVault(name)` tells
// which of the two a given file goes to.
export function listenForHostFiles({ startCreate, startOpen, isVault }, page = document, scope = window) {
  const replay = createDragReplay(page);
  const input = hostFilesInput(page);
  scope.addEventListener(EVENTS.nativeDrag, (event) => replay.drag(event.detail));
  scope.addEventListener(EVENTS.namedFiles, async (event) => {
    const detail = event.detail ?? {};
    if (detail.origin === 'saved') return;
    // A chooser's refusals too (a typed name of no file): the input gets none of them.
    for (const refused of detail.refused ?? []) toast(refusalText(refused.reason, refused.name), 'error');
    if (detail.origin === 'chooser') return;
    const announced = detail.files ?? [];
    if (announced.length === 0) return;
    // Before any await: still inside the host's script.
    const taken = await takeHostFiles(input);
    if (taken === null) return;
    const files = handOver(taken, announced);
    if (files.length === 0) {
      for (const file of announced) toast(t('named.readFailed', { name: file.name }), 'error');
      return;
    }
    if (detail.origin === 'drop') {
      replay.drop(detail.point, files);
      return;
    }
    const [file] = files;
    if (detail.view !== 'create' && isVault(file.name)) startOpen(file);
    else startCreate(file);
  });
}
