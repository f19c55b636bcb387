// Enter in a workflow's password field presses the workflow's button once
// the form is complete, as Enter does in a form's last field.
export function enterPresses(fields, button, isComplete) {
  if (!button) return;
  for (const field of fields) {
    field?.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.isComposing) return;
      if (event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) return;
      if (button.disabled || !isComplete()) return;
      event.preventDefault();
      button.click();
    });
  }
}
