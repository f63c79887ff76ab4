// The page the web host's tests run in (under node): page file N holds the byte
// (N * 31 + position) % 251 at each position, file 99 cannot be read, and the text the
// run writes goes to node's own standard streams.
Module.squashPage = {
  read(number, position, into) {
    if (number === 99) return -1;
    for (let i = 0; i < into.length; ++i) into[i] = (number * 31 + position + i) % 251;
    return into.length;
  },
  text(stream, bytes) {
    (stream === 1 ? process.stdout : process.stderr).write(Buffer.from(bytes));
  },
};
