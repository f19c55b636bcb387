// Builds an icon that refers to one of the page's sprite symbols ("i-<name>").
const SVG_NS = 'http://www.w3.org/2000/svg';

export function createIcon(name, className = '') {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('class', className ? `win-icon ${className}` : 'win-icon');
  svg.setAttribute('aria-hidden', 'true');
  const use = document.createElementNS(SVG_NS, 'use');
  use.setAttribute('href', `#i-${name}`);
  svg.append(use);
  return svg;
}
