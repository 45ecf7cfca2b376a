// Reads a VPK package with the independent npm `vpk` reader and prints every file as
// JSON: {"files": [{"path", "size", "base64"}]} in the reader's order. The reader checks
// each file's CRC-32 against its record and throws on a mismatch.
'use strict';
const VPK = require('vpk');

const pkg = process.argv[2];
if (!pkg) {
  console.error('usage: node vpk_dump.js <package.vpk>');
  process.exit(2);
}
const vpk = new VPK(pkg);
vpk.load();
const files = vpk.files.map((path) => {
  const data = vpk.getFile(path);
  return { path, size: data.length, base64: data.toString('base64') };
});
process.stdout.write(JSON.stringify({ files }));
