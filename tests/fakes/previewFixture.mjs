// The default tenant with what a preview, version and sharing test needs in
// the root of Financeiro/Documentos: real pictures for the gallery, a real PDF
// and a text file with earlier versions.

import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

// A red 2 × 2 PNG picture.
export const PNG_BASE64 = 'iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==';

export const PDF_TEXT = [
  '%PDF-1.4',
  '1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj',
  '2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj',
  '3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>> endobj',
  'trailer <</Root 1 0 R>>',
  '%%EOF',
  '',
].join('\n');

export const PREVIEW_ITEMS = [
  { name: 'Galeria 1.png', contentBase64: PNG_BASE64, mimeType: 'image/png', image: { width: 2, height: 2 } },
  { name: 'Galeria 2.png', contentBase64: PNG_BASE64, mimeType: 'image/png', image: { width: 2, height: 2 } },
  { name: 'Galeria 3.png', contentBase64: PNG_BASE64, mimeType: 'image/png', image: { width: 2, height: 2 } },
  { name: 'Relatório.pdf', content: PDF_TEXT, mimeType: 'application/pdf' },
  { name: 'Ata.txt', content: 'terceira versão', versions: [{ content: 'primeira versão' }, { content: 'segunda versão' }] },
];

export function previewFixture() {
  const path = join(dirname(fileURLToPath(import.meta.url)), 'fixtures', 'default.json');
  const fixture = JSON.parse(readFileSync(path, 'utf8'));
  fixture.sites[0].drives[0].items.push(...structuredClone(PREVIEW_ITEMS));
  return fixture;
}
