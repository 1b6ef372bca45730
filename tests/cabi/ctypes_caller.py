# Calls an --emit-lib library through ctypes, with the names and types read
# from its .abi.json: each argv item after the library is "name arg...".
import ctypes
import json
import sys

CTYPES = {
    "int": ctypes.c_int64, "i64": ctypes.c_int64, "i32": ctypes.c_int32,
    "i16": ctypes.c_int16, "i8": ctypes.c_int8, "u64": ctypes.c_uint64,
    "uint": ctypes.c_uint64, "u32": ctypes.c_uint32, "u16": ctypes.c_uint16,
    "u8": ctypes.c_uint8, "f64": ctypes.c_double, "float": ctypes.c_double,
    "f32": ctypes.c_float, "bool": ctypes.c_int, "str": ctypes.c_char_p,
}

desc = json.load(open(sys.argv[1] + ".abi.json"))
lib = ctypes.CDLL("./lib" + sys.argv[1] + ".so")
life = desc["lifecycle"]
free = getattr(lib, life["free"])
free.argtypes = [ctypes.c_void_p]
funcs = {f["dorrik"]: f for f in desc["functions"]}
if getattr(lib, life["init"])() != 0:
    sys.exit("init failed")
out = []
for call in sys.argv[2:]:
    name, *args = call.split(" ")
    f = funcs[name]
    fn = getattr(lib, f["c"])
    fn.argtypes = [CTYPES[p["type"]] for p in f["params"]]
    owned = f["ret"]["ownership"] == "owned"
    fn.restype = ctypes.c_void_p if owned else CTYPES[f["ret"]["type"]]
    conv = [a.encode() if p["type"] == "str" else int(a) for p, a in zip(f["params"], args)]
    r = fn(*conv)
    if owned:
        out.append(ctypes.string_at(r).decode())
        free(r)
    else:
        out.append(str(r))
print(" ".join(out), flush=True)
getattr(lib, life["shutdown"])()
