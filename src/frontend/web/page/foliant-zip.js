// The members of a zip archive, read in the browser: the central
// directory by hand, the data with the browser's own DecompressionStream.
// The page loads this file only when an archive is opened. The rules are
// the reader's own: a name that climbs out of the archive (".."), an
// absolute name and a link are passed over with a note, and no member is
// read past its cap whatever its headers say (a zip bomb ends the reading).

// What all members together may inflate to; each has the cap of its kind,
// which the reader gives the page.
const TOTAL_CAP = 512 * 1024 * 1024;

class ZipFault extends Error {
  constructor(message, code) {
    super(message);
    this.code = code;
  }
}

const thousands = (n) => n.toLocaleString('en-US');

// The member's name as a path inside the archive ("DISK/M1.DAT"), or null
// with the reason it is not taken.
function cleanName(raw) {
  const name = raw.replace(/\\/g, '/');
  if (name.startsWith('/') || /^[A-Za-z]:/.test(name)) return [null, 'an absolute name, not taken'];
  const parts = [];
  for (const part of name.split('/')) {
    if (part === '..') return [null, 'a name that climbs out of the archive, not taken'];
    if (part !== '' && part !== '.') parts.push(part);
  }
  return parts.length ? [parts.join('/'), null] : [null, 'a member without a name'];
}

async function inflate(compressed, cap, label) {
  const reader = new Blob([compressed]).stream()
    .pipeThrough(new DecompressionStream('deflate-raw')).getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    let step;
    try {
      step = await reader.read();
    } catch (err) {
      throw new ZipFault(`${label}: cannot be inflated (${err.message})`, 65);
    }
    if (step.done) break;
    size += step.value.length;
    if (size > cap) {
      reader.cancel().catch(() => {});
      throw new ZipFault(`${label}: inflates to more than ${thousands(cap)} bytes, too large`, 65);
    }
    chunks.push(step.value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) { out.set(c, at); at += c.length; }
  return out;
}

// The regular members of the zip `bytes` as [path, data] pairs, and the
// notes on those passed over. `archive` names it in messages; `capOf(leaf)`
// is the cap of a member of that bare name. Throws a ZipFault (its code
// the reader's exit code: 65) for an archive that cannot be read or a
// member past its cap.
export async function readZip(bytes, archive, capOf) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const fault = (why) => new ZipFault(`${archive}: not a zip archive this page reads (${why})`, 65);
  let end = -1;
  for (let i = bytes.length - 22; i >= Math.max(0, bytes.length - 22 - 65535); i--) {
    if (view.getUint32(i, true) === 0x06054b50) { end = i; break; }
  }
  if (end < 0) throw fault('no central directory');
  const count = view.getUint16(end + 10, true);
  let at = view.getUint32(end + 16, true);
  const members = new Map();
  const notes = [];
  const decoder = new TextDecoder();
  let total = 0;
  for (let n = 0; n < count; n++) {
    if (at + 46 > bytes.length || view.getUint32(at, true) !== 0x02014b50) throw fault('cut short');
    const madeBy = view.getUint16(at + 4, true) >> 8;
    const flags = view.getUint16(at + 8, true);
    const method = view.getUint16(at + 10, true);
    const packed = view.getUint32(at + 20, true);
    const size = view.getUint32(at + 24, true);
    const nameLength = view.getUint16(at + 28, true);
    const extraLength = view.getUint16(at + 30, true);
    const commentLength = view.getUint16(at + 32, true);
    const mode = view.getUint32(at + 38, true) >>> 16;
    const local = view.getUint32(at + 42, true);
    const raw = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    at += 46 + nameLength + extraLength + commentLength;
    if (raw.endsWith('/') || raw.endsWith('\\')) continue;  // a folder
    const [name, why] = cleanName(raw);
    const link = madeBy === 3 && (mode & 0o170000) === 0o120000;
    const other = madeBy === 3 && (mode & 0o170000) !== 0 && (mode & 0o170000) !== 0o100000;
    const passed = why || (link && 'a symbolic link, not followed') || (other && 'not a regular file');
    if (passed) { notes.push(`${raw}: ${passed}`); continue; }
    const label = `${archive}: ${name}`;
    if (flags & 1) throw new ZipFault(`${label}: encrypted, cannot be read`, 65);
    if (packed === 0xffffffff || size === 0xffffffff) throw fault('zip64');
    const cap = capOf(name.split('/').pop());
    if (size > cap) throw new ZipFault(`${label}: is ${thousands(size)} bytes, too large`, 65);
    if (local + 30 > bytes.length || view.getUint32(local, true) !== 0x04034b50) throw fault('cut short');
    const start = local + 30 + view.getUint16(local + 26, true) + view.getUint16(local + 28, true);
    const compressed = bytes.subarray(start, start + packed);
    if (compressed.length !== packed) throw fault('cut short');
    let data;
    if (method === 0) {
      data = compressed.slice();
    } else if (method === 8) {
      data = await inflate(compressed, cap, label);
    } else {
      throw new ZipFault(`${label}: compressed by method ${method}, which this page cannot read`, 65);
    }
    total += data.length;
    if (total > TOTAL_CAP) {
      throw new ZipFault(`${archive}: its members inflate to more than ${thousands(TOTAL_CAP)} bytes`, 65);
    }
    members.set(name, data);  // a later member of the same name stands in for the earlier
  }
  return { members: [...members], notes };
}
