// Entry point of the UI document: wires every area into the page at start.
import './main.css';

document.addEventListener('DOMContentLoaded', () => {
  document.body.dataset.ready = 'true';
});
