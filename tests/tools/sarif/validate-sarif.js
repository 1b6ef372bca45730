#!/usr/bin/env node
// Validates SARIF logs against the committed SARIF 2.1.0 schema (draft
// 2020-12) with ajv and ajv-formats from tests/node. Exit 0 when every file
// is valid, 1 when one is not, 2 when the validator cannot run.
'use strict';
const fs = require('fs');
const path = require('path');

const modules = path.join(__dirname, '..', '..', 'node', 'node_modules');
let Ajv2020, addFormats;
try {
  Ajv2020 = require(path.join(modules, 'ajv', 'dist', '2020')).default;
  addFormats = require(path.join(modules, 'ajv-formats')).default;
} catch (e) {
  console.error('validate-sarif: ajv is not installed (run tools/install-deps): ' + e.message);
  process.exit(2);
}

const schema = JSON.parse(fs.readFileSync(path.join(__dirname, 'sarif-2.1.0.json'), 'utf8'));
const ajv = new Ajv2020({allErrors: true, strict: false});
addFormats(ajv);
const validate = ajv.compile(schema);

const files = process.argv.slice(2);
if (files.length === 0) {
  console.error('usage: validate-sarif FILE...');
  process.exit(2);
}
let bad = 0;
for (const file of files) {
  let log;
  try {
    log = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (e) {
    console.error(file + ': not JSON: ' + e.message);
    bad = 1;
    continue;
  }
  if (!validate(log)) {
    for (const err of validate.errors) console.error(file + ': ' + err.instancePath + ' ' + err.message);
    bad = 1;
  }
}
process.exit(bad);
