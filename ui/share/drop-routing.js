// Where files dropped on the window go. A drop zone keeps its own drops;
// otherwise .vault files (any letter case) are imported and the rest ignored;
// with no vault file among them, the first file becomes the Create view's file.

export function isVaultFileName(name) {
  return /\.vault$/i.test(String(name ?? ''));
}

// files: an array of File-like objects ({ name }). Returns one of
//   { action: 'zone' }                 the drop zone under the pointer handles it
//   { action: 'none' }                 nothing to do (no files: dragged text, links)
//   { action: 'import', files }        the vault files, in drop order
//   { action: 'create', file }         the first file, for the Create view
export function routeDrop(files, { onDropZone = false } = {}) {
  if (onDropZone) return { action: 'zone' };
  const list = Array.from(files ?? []);
  if (list.length === 0) return { action: 'none' };
  const vaults = list.filter((file) => isVaultFileName(file.name));
  if (vaults.length > 0) return { action: 'import', files: vaults };
  return { action: 'create', file: list[0] };
}
