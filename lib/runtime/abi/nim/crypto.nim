## Digests and ciphers of compiled programs: the runtime's crypto module.
type OmbrixSha256Ctx* = object
  state: array[14, uint64]
