// A zip archive written here, as the uploads of old disks are: the members
// deflated (or stored), each with its CRC-32, made on Unix. The page's tests
// and the shelf's build their archives with it, so that no zip program is
// needed.
import zlib from 'node:zlib';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

// Node's own CRC-32 where it has one (from Node 20.15), else the table's.
function crc32(bytes) {
  if (zlib.crc32) return zlib.crc32(bytes);
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The zip of [name, bytes, {deflate, link, declared}] members: `declared`
// is the size the headers claim, `link` makes a symbolic link.
export function zip(members) {
  const locals = [], central = [];
  let offset = 0;
  for (const [name, bytes, { deflate = true, link = false, declared } = {}] of members) {
    const data = deflate ? zlib.deflateRawSync(bytes) : bytes;
    const head = Buffer.alloc(26);
    head.writeUInt16LE(20, 0);
    head.writeUInt16LE(deflate ? 8 : 0, 4);
    head.writeUInt32LE(crc32(bytes), 10);
    head.writeUInt32LE(data.length, 14);
    head.writeUInt32LE(declared ?? bytes.length, 18);
    head.writeUInt16LE(Buffer.byteLength(name), 22);
    const local = Buffer.concat([Buffer.from('PK\x03\x04', 'latin1'), head, Buffer.from(name), data]);
    const tail = Buffer.alloc(14);  // comment, disk and internal attributes 0
    tail.writeUInt32LE(link ? (0o120777 << 16) >>> 0 : (0o100644 << 16) >>> 0, 6);
    tail.writeUInt32LE(offset, 10);
    const made = Buffer.from([20, 3]);  // made by version 2.0 on Unix
    central.push(Buffer.concat([Buffer.from('PK\x01\x02', 'latin1'), made, head, tail,
                                Buffer.from(name)]));
    locals.push(local);
    offset += local.length;
  }
  const dir = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.write('PK\x05\x06', 0, 'latin1');
  end.writeUInt16LE(members.length, 8);
  end.writeUInt16LE(members.length, 10);
  end.writeUInt32LE(dir.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, dir, end]);
}
