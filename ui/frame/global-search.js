// The title bar's search field drives the File manager's search.
import { switchView } from './views.js';

const searchHooks = [];

// fn(text) runs on every change of the title bar's search text; the File
// manager takes it into its own search field and draws its list again.
export function onGlobalSearch(fn) {
  searchHooks.push(fn);
}

export function initGlobalSearch() {
  const field = document.getElementById('globalSearch');
  field?.addEventListener('input', () => {
    const text = field.value;
    for (const hook of searchHooks) hook(text);
    if (text !== '') switchView('filemanager');
  });
}
