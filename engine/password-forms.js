// A password is sealed with exactly the text typed (the format's rule), but
// the same accented password can arrive composed (NFC: "è" as one code point)
// or decomposed (NFD: "e" and a combining grave) depending on the input
// method or the system that typed it. An opener whose tag check fails tries
// these other forms before it calls the password wrong.

// The NFC and NFD forms of `password` that differ from it, in that order and
// without repeats: empty for a password that has one form only (all ASCII).
export function otherPasswordForms(password) {
  if (typeof password !== 'string') return [];
  const forms = [];
  for (const form of ['NFC', 'NFD']) {
    const other = password.normalize(form);
    if (other !== password && !forms.includes(other)) forms.push(other);
  }
  return forms;
}
