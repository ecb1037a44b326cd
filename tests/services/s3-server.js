// S3-compatible test peer on 127.0.0.1 (path-style, SigV4 checked).
// Usage: node --openssl-legacy-provider s3-server.js DIRECTORY [PORT]
// PORT (or QM_S3_PORT) 0 lets the kernel choose; the real port is printed as "port=N".
'use strict';

const crypto = require('crypto');
const S3rver = require('@20minutes/s3rver');

function fail(message)
{
    process.stderr.write(`s3-server: ${message}\n`);
    process.exit(2);
}

const [directory, portArg = process.env.QM_S3_PORT ?? '0'] = process.argv.slice(2);
if (!directory) {
    fail('usage: s3-server.js DIRECTORY [PORT]');
}
const port = Number(portArg);
if (portArg.trim() === '' || !Number.isInteger(port) || port < 0 || port > 65535) {
    fail(`bad port "${portArg}"`);
}

// Continuation tokens are DES-encrypted; without the legacy provider every
// truncated listing answers 500, so refuse to start rather than mislead tests.
try {
    crypto.createCipheriv('des', Buffer.alloc(8), Buffer.alloc(8));
} catch {
    fail('DES is unavailable: run node with --openssl-legacy-provider');
}

const server = new S3rver({
    address : '127.0.0.1',
    port,
    directory,
    silent : true,
    serviceEndpoint : 'localhost',
    vhostBuckets : false,
    configureBuckets : [ {name : 'test-bucket'} ],
});

let closing = false;
function shutdown()
{
    if (closing) {
        return;
    }
    closing = true;
    server.close().then(
        () => process.exit(0),
        () => process.exit(0),
    );
    // Keep-alive connections can hold close() open; don't outlive the caller.
    setTimeout(() => process.exit(0), 2000).unref();
}
process.on('SIGTERM', shutdown);

server.run().then(
    (address) => process.stdout.write(`port=${address.port}\n`),
    (error) => fail(`cannot start: ${error.message}`),
);
