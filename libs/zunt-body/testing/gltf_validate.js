// Validates a GLB with the Khronos glTF validator (npm package gltf-validator, found through
// NODE_PATH); prints the report's issues and info as one line of JSON.
const fs = require('fs');
const validator = require('gltf-validator');
validator.validateBytes(new Uint8Array(fs.readFileSync(process.argv[2])))
  .then((r) => console.log(JSON.stringify({issues: r.issues, info: r.info})))
  .catch((e) => { console.error(String(e)); process.exit(2); });
