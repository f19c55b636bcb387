// The page↔host protocol, page side: every operation the page may ask the
// desktop host for and every event the host sends the page. Only ui/host/
// talks to the host; everything else goes through its modules. The host's
// list is host/core/bridge/protocol.h; protocol.test.js checks the two agree.
//
// An operation is a POST to velmora://app/__ipc/<name> with the window's call
// key (see the host's bridge script); an event is a CustomEvent on the
// page's window whose detail is the object described beside its name.
//
// This module imports nothing, so it runs as it is in any page.

export const OPERATIONS = Object.freeze({
  // { name } -> a greeting: the host's own command, for checking the bridge.
  greet: 'greet',
  // Dialogs: { options: { defaultPath } } -> chosen path or null; { message } -> null; { message } -> boolean.
  saveDialog: 'dialog.save',
  messageBox: 'dialog.message',
  confirmBox: 'dialog.confirm',
  // The bytes as the body, headers { path, options } -> null.
  writeFile: 'fs.write_file',
  // { token, limit? | offset, length } -> the named file's bytes.
  readFile: 'files.read',
  // { token } -> null, then the lent-file event.
  lendFile: 'files.lend',
  // { url } -> null.
  openUrl: 'opener.open_url',
  // The host's sealer and opener (native-vault.js).
  vaultMembers: 'vault.members',
  vaultSeal: 'vault.seal',
  vaultOpen: 'vault.open',
  vaultCommit: 'vault.commit',
  vaultDiscard: 'vault.discard',
  vaultCancel: 'vault.cancel',
  // The library's files in the profile, named by vault id, never by path:
  // { token, id } -> { size }; { id } -> null; { id } -> { token, size };
  // { id, target, head, tail } -> { size }; { size } -> { room, available, margin, total };
  // { ids, stale? } -> { removed }; {} -> { removed }; {} -> { ids }.
  libraryKeep: 'library.keep',
  libraryKept: 'library.kept',
  libraryName: 'library.name',
  libraryExport: 'library.export',
  libraryRoom: 'library.room',
  libraryRemove: 'library.remove',
  libraryClear: 'library.clear',
  libraryList: 'library.list',
  // Read-only facts about the application and its window.
  appName: 'app.name',
  appVersion: 'app.version',
  appIdentifier: 'app.identifier',
  appShellVersion: 'app.shell_version',
  windowTitle: 'window.title',
  windowInnerSize: 'window.inner_size',
  windowScaleFactor: 'window.scale_factor',
  windowIsResizable: 'window.is_resizable',
  windowIsDecorated: 'window.is_decorated',
  windowIsMaximized: 'window.is_maximized',
  windowIsFullscreen: 'window.is_fullscreen',
  windowIsVisible: 'window.is_visible',
  windowIsFocused: 'window.is_focused',
  windowIsClosable: 'window.is_closable',
  windowToggleMaximize: 'window.toggle_maximize',
  // The window bridge of the title bar (the host's window.vaultHost calls them): {} -> null, or
  // whether a move or a menu began (only while the press on the bar is still on).
  windowMinimize: 'window.minimize',
  windowClose: 'window.close',
  windowStartMove: 'window.start_move',
  windowShowMenu: 'window.show_menu',
  // { lang: 'it' | 'en' } -> the language the host's own words now follow.
  appSetLanguage: 'app.set_language',
});

export const EVENTS = Object.freeze({
  // { phase: 'enter' | 'over' | 'leave', x, y }: a drag from the desktop.
  nativeDrag: 'velmora:native-drag',
  // { origin: 'drop' | 'argument' | 'chooser' | 'saved',
  //   files: [{ token, name, size, type, lastModified }],
  //   refused: [{ name, reason }], point?: { x, y }, view?: 'create' }
  namedFiles: 'velmora:named-files',
  // { token }: the file files.lend armed the next chooser answer with.
  lentFile: 'velmora:lent-file',
  // { job, stage, done, total }: a vault job's progress in bytes.
  vaultJob: 'velmora:vault-job',
  // { uri, state: 'started' | 'finished' | 'failed', path?, folder?, reason? }
  download: 'velmora:download',
});

// The page's hidden file input through which the host hands over dropped,
// given and lent files: the host answers its chooser request (several files,
// no accept list) with the files it armed.
export const HOST_FILES_INPUT_ID = 'hostFilesInput';

// The closed list of codes a failed operation answers with: the host's
// bridge script throws an Error whose `code` is one of them (or "io" when no
// answer came) and whose `detail` (and message) is the host's sentence for a
// developer, never shown to the user.
export const ERROR_CODES = Object.freeze([
  // The call itself.
  'bad-request',
  'bad-call-key',
  'unknown-operation',
  'not-allowed',
  'window-gone',
  'unknown-file',
  'forbidden-path',
  'bad-path',
  'out-of-range',
  'unknown-job',
  'job-running',
  'internal',
  // The host's vault library.
  'not-json',
  'truncated',
  'not-a-vault',
  'expired',
  'exhausted',
  'damaged',
  'wrong-password',
  'cancelled',
  'no-space',
  'no-private-file',
  'io',
]);
