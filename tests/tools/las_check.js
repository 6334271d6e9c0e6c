// SPDX-License-Identifier: MIT

// Reads a LAS file with the npm package las-js and prints what it found as
// one JSON object: version, wrap, the well and curve sections, the curve
// names and every data row. Exit status 1 with the reader's complaint when
// it rejects the file.
const fs = require('fs');
const { Las } = require('las-js');

(async () => {
  const las = new Las(fs.readFileSync(process.argv[2], 'utf8'), { loadFile: false });
  const out = {
    version: await las.version(),
    wrap: await las.wrap(),
    well: await las.wellParams(),
    curves: await las.curveParams(),
    header: await las.header(),
    rows: await las.data(),
  };
  process.stdout.write(JSON.stringify(out));
})().catch((e) => {
  process.stderr.write(`las-js: ${e && e.message ? e.message : e}\n`);
  process.exit(1);
});
