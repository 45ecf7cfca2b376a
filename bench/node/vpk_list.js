// Lists a VPK package with the npm `vpk` reader (installed in tests/node) N times and
// prints {"files": <count>, "meanMs": <mean time of one listing>} as JSON.
// usage: node vpk_list.js <package_dir.vpk> [iterations]
'use strict';
const path = require('path');
const VPK = require(path.join(__dirname, '..', '..', 'tests', 'node', 'node_modules', 'vpk'));

const pkg = process.argv[2];
const iterations = Number(process.argv[3] || 20);
const list = () => {
  const vpk = new VPK(pkg);
  vpk.load();
  return vpk.files.length;
};
let files = 0;
for (let i = 0; i < 3; i++) files = list();  // warm-up: JIT and page cache
const start = process.hrtime.bigint();
for (let i = 0; i < iterations; i++) files = list();
const meanMs = Number(process.hrtime.bigint() - start) / 1e6 / iterations;
process.stdout.write(JSON.stringify({ files, meanMs }));
