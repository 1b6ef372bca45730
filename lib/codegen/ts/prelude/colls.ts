// ---- Edge 2: collections (lists, queues, deques, sets, dictionaries) ------
// A collection is a value: assigning or passing it shares its storage, and
// the first change through a handle whose storage is shared copies it (one
// copy, nested collections shared again). `refs` only over-counts: a stale
// count costs one extra copy, never an alias after a write.
// What ValueCOWCopies counts follows the holders' record instead (RtCowRec),
// kept as the interpreter keeps it: a value mutation that copies leaves its
// argument in the record one owner short, so a later write through the last
// owner is no copy, though its storage may still be shared here and is then
// made its own without being counted.
export type RtCollKind = "List" | "Queue" | "Deque" | "Set" | "Dict";

// The copies made by the first write through a shared handle, as
// ValueCOWCopies reports them.
let rt_cow_copies: number = 0;
// Set once an alias pins a collection or one is frozen: until then a copy
// parameter shares its argument without looking inside it.
let rt_colls_pinned_or_frozen: boolean = false;
export function rt_ValueCOWReset(): number {
  rt_cow_copies = 0;
  return 0;
}
export function rt_ValueCOWCopies(): number {
  return rt_cow_copies;
}

class RtCollBox {
  items: AwkVal[];
  map: Map<string, AwkVal> | null;
  refs: number = 1;
  frozen: boolean = false;
  // A declared element (and key) type: stores convert to it by the mode.
  elemType: string = "";
  keyType: string = "";
  mode: string = "";
  // A typed List or Set kept as the interpreter keeps it natively: a search
  // then converts what it looks for as a store would.
  native: boolean = false;
  constructor(items: AwkVal[], map: Map<string, AwkVal> | null) {
    this.items = rt_boxed(items);
    this.map = map;
  }
}

// A box of b's elements each passed through f, with b's typing and not
// frozen: the storage of a detached or a deep copy.
function rt_box_mapped(b: RtCollBox, f: (v: AwkVal) => AwkVal): RtCollBox {
  const fresh =
    b.map !== null
      ? new RtCollBox([], new Map<string, AwkVal>(Array.from(b.map, ([k, v]): [string, AwkVal] => [k, f(v)])))
      : new RtCollBox(b.items.map(f), null);
  fresh.elemType = b.elemType;
  fresh.keyType = b.keyType;
  fresh.mode = b.mode;
  fresh.native = b.native;
  return fresh;
}

// The holders of one value as the copy count sees them: a share adds one,
// a counted copy takes its writer out.
class RtCowRec {
  owners: number = 1;
}

export class RtColl {
  readonly kind: RtCollKind;
  private box: RtCollBox;
  // Its holders' record; none yet (its sole holder) until it is shared.
  private rec: RtCowRec | null;
  // This handle was shared (or shared from) since it last wrote.
  private shared: boolean = false;
  constructor(kind: RtCollKind, box: RtCollBox, rec: RtCowRec | null = null) {
    this.kind = kind;
    this.box = box;
    this.rec = rec;
  }
  get isDict(): boolean {
    return this.box.map !== null;
  }
  // For reading only.
  get items(): AwkVal[] {
    return this.box.items;
  }
  get map(): Map<string, AwkVal> {
    return this.box.map as Map<string, AwkVal>;
  }
  get isFrozen(): boolean {
    return this.box.frozen;
  }
  get size(): number {
    return this.box.map !== null ? this.box.map.size : this.box.items.length;
  }
  // Set by an alias binding: copies of this handle are this handle.
  pinned: boolean = false;
  share(): RtColl {
    if (this.pinned) return this;
    this.box.refs++;
    if (this.rec === null) this.rec = new RtCowRec();
    const rec = this.rec;
    rec.owners++;
    this.shared = true;
    const n = new RtColl(this.kind, this.box, rec);
    n.shared = true;
    return n;
  }
  private get cowShared(): boolean {
    return this.shared && this.rec !== null && this.rec.owners > 1;
  }
  // The storage for writing: a shared one is detached first; a frozen one
  // refuses what `verb` says.
  private rw(verb: string): RtCollBox {
    const b = this.box;
    if (b.frozen) throw new RtValueError("cannot " + verb + " a frozen collection (value is immutable)");
    if (this.cowShared) {
      (this.rec as RtCowRec).owners--;
      this.rec = null;
      rt_cow_copies++;
    }
    this.shared = false;
    if (b.refs <= 1) return b;
    b.refs--;
    const fresh = rt_box_mapped(b, rt_share);
    this.box = fresh;
    return fresh;
  }
  // A value as this collection stores it, and a key as it names one.
  elem(v: AwkVal): AwkVal {
    const b = this.box;
    if (b.elemType === "") return v;
    // A collection, struct or function has no number: a numeric element
    // type stores 0 for it, as the other tiers do; other types keep it.
    if (v instanceof RtColl || v instanceof RtStruct || v instanceof RtFn) {
      if (!RT_NUM_WORDS.has(b.elemType)) return v;
      if (b.mode === "fail" || b.mode === "strict" || b.mode === "warn") rt_no_number_loss(v, b.elemType, b.mode === "warn", "");
      return rt_num_coerce(0, b.elemType, b.mode);
    }
    return b.elemType === "str" ? rt_str(v) : rt_num_coerce(v, b.elemType, b.mode);
  }
  key(k: AwkVal): AwkVal {
    const b = this.box;
    if (b.keyType === "" || b.keyType === "str") return k;
    const c = rt_num_coerce(k, b.keyType, b.mode);
    // An int64-keyed table keys by the number: past 2^53 the integer of its
    // double, as the other tiers key it.
    return this.intKeyed() ? rt_i64_elem(rt_i64_trunc(rt_num(c))) : c;
  }
  // A Dict of declared scalars (numbers or text) lacking a key reads it as
  // the uninitialised value; any other collection reads "" there.
  absentUnset(): boolean {
    const t = this.box.elemType;
    return this.box.map !== null && (RT_NUM_WORDS.has(t) || t === "str");
  }
  intKeyed(): boolean {
    const b = this.box;
    return RT_INT_WORDS.has(b.keyType) && (RT_NUM_WORDS.has(b.elemType) || b.elemType === "str");
  }
  // A key as a read, test or delete looks it up. A dictionary typed with an
  // integer key and a scalar element type keeps int64 keys: any number is
  // truncated to one, saturating, NaN and text without a number as 0.
  rkey(k: AwkVal): string {
    const b = this.box;
    if (!this.intKeyed()) return rt_key(k);
    return rt_i64_trunc(rt_num(k)).toString();
  }
  // Its own storage tagged with the types, what it holds converted.
  // Tags the element and key types and the mode; what it holds stays as it is.
  tag(elemType: string, keyType: string, mode: string): void {
    this.box.elemType = elemType;
    this.box.keyType = keyType;
    this.box.mode = mode;
  }
  // Its element type, key type, mode and frozen flag, as CollectionInfo shows them.
  typing(): [string, string, string, number] {
    return [this.box.elemType, this.box.keyType, this.box.mode, this.box.frozen ? 1 : 0];
  }
  retype(elemType: string, keyType: string, mode: string): void {
    const b = this.box.refs > 1 || this.cowShared ? this.rw("assign into") : this.box;
    b.elemType = elemType;
    b.keyType = keyType;
    b.mode = mode;
    if (b.map !== null) {
      const entries = Array.from(b.map);
      b.map.clear();
      for (const [k, v] of entries) b.map.set(rt_key(this.key(rt_strnum(k))), this.elem(v));
    } else if (this.kind === "Set") {
      const members = b.items.splice(0);
      for (const v of members) {
        const x = this.elem(v);
        if (rt_set_find(b.items, x) < 0) b.items.push(x);
      }
    } else for (let i = 0; i < b.items.length; i++) b.items[i] = this.elem(b.items[i]);
    b.native =
      (this.kind === "List" || this.kind === "Set") &&
      (RT_NUM_WORDS.has(elemType) || elemType === "str") &&
      !b.items.some((x) => x instanceof RtColl);
  }
  get native(): boolean {
    return this.box.native;
  }
  // What the interpreter does when it stops keeping the elements natively:
  // a nested collection stored, an element put at the front of a List or
  // taken from one. Called after the write has made the storage its own.
  unNative(): void {
    this.box.native = false;
  }
  // A copy that shares no storage with this one, nested collections
  // included, unfrozen, with the same typing.
  deepCopy(): RtColl {
    const b = this.box;
    return new RtColl(
      this.kind,
      rt_box_mapped(b, (v: AwkVal): AwkVal => (v instanceof RtColl ? v.deepCopy() : v)),
    );
  }
  // Whether a copy parameter must copy this one rather than share it: it,
  // or a collection inside it, is pinned by an alias (a share would be
  // the collection itself) or frozen (a copy is writable). Cycles can only
  // pass through pinned collections, so the walk ends at one.
  holdsPinnedOrFrozen(): boolean {
    const b = this.box;
    if (this.pinned || b.frozen) return true;
    for (const v of b.map !== null ? b.map.values() : b.items)
      if (v instanceof RtColl && v.holdsPinnedOrFrozen()) return true;
    return false;
  }
  // A copy parameter's collection, as the interpreter makes one: new
  // storage at every depth, unfrozen, with the same typing; a collection
  // reached twice is copied once. Each level starts as shared with one
  // other holder, as a share would be, so its first write counts the copy
  // a share's would.
  intentCopy(done: Map<RtColl, RtColl> = new Map<RtColl, RtColl>()): RtColl {
    const seen = done.get(this);
    if (seen !== undefined) return seen;
    const rec = new RtCowRec();
    rec.owners = 2;
    const n = new RtColl(this.kind, new RtCollBox([], this.box.map !== null ? new Map<string, AwkVal>() : null), rec);
    done.set(this, n);
    n.box = rt_box_mapped(this.box, (v: AwkVal): AwkVal => (v instanceof RtColl ? v.intentCopy(done) : v));
    n.shared = true;
    return n;
  }
  wItems(verb: string = "assign into"): AwkVal[] {
    return this.rw(verb).items;
  }
  wMap(verb: string = "assign into"): Map<string, AwkVal> {
    return this.rw(verb).map as Map<string, AwkVal>;
  }
  // The handle a value mutation (ValuePush, ValueSetPath) writes through:
  // this one unless another holder shares it, else a copy of its own. The
  // copy takes this handle's place among the holders: this one is then one
  // owner short, and once it is the last its next write is no copy.
  valueWritable(): RtColl {
    if (!this.cowShared) return this;
    const b = this.box;
    let n: RtColl;
    if (b.frozen) {
      // Counted as a copy all the same; the write through it refuses.
      b.refs++;
      n = new RtColl(this.kind, b);
    } else n = new RtColl(this.kind, rt_box_mapped(b, rt_share));
    rt_cow_copies++;
    const rec = this.rec as RtCowRec;
    rec.owners--;
    this.shared = rec.owners > 1;
    return n;
  }
  checkWritable(verb: string): void {
    if (this.box.frozen) this.rw(verb);
  }
  // Made immutable with everything it holds. Handles that shared its
  // storage before keep a writable copy; the collections inside are frozen
  // where they are, with every handle that shares them, as the interpreter
  // does.
  freeze(): void {
    if (this.box.frozen) return;
    this.rw("freeze");
    this.freezeInPlace();
  }
  private freezeInPlace(): void {
    const b = this.box;
    if (b.frozen) return;
    b.frozen = true;
    rt_colls_pinned_or_frozen = true;
    for (const v of b.map !== null ? b.map.values() : b.items) {
      if (v instanceof RtColl) v.freezeInPlace();
      else rt_freeze(v);
    }
  }
}

const RT_NUM_WORDS: Set<string> = new Set<string>([
  "i8", "i16", "i32", "i64", "int", "u8", "u16", "u32", "u64", "uint", "byte", "f32", "f64", "float",
]);
const RT_INT_WORDS: Set<string> = new Set<string>([
  "i8", "i16", "i32", "i64", "int", "u8", "u16", "u32", "u64", "uint", "byte",
]);
// A value converted to a numeric element type: a loss is an error under
// fail and strict, a warning under warn.
// A 64-bit integer element keeps every digit: the exact text of an integer
// in range, the saturated integer of any other number (a bigint past 2^53).
function rt_num_coerce(v: AwkVal, type: string, mode: string): AwkVal {
  if (!RT_NUM_WORDS.has(type)) return v;
  if (mode === "fail" || mode === "strict" || mode === "warn") rt_no_number_loss(v, type, mode === "warn", "");
  // A u64 holds all of 0..2^64-1, judged by its digits.
  if (type === "u64" || type === "uint") {
    if (mode === "fail" || mode === "strict") return rt_coerce_u64_checked(type, v, false, "");
    if (mode === "warn") return rt_coerce_u64_checked(type, v, true, "");
    return rt_coerce_u64(v);
  }
  const wide = type === "int" || type === "i64";
  if (wide) {
    const exact = rt_exact_i64(v);
    if (exact !== null) return rt_i64_elem(exact);
  }
  const checked = mode === "fail" || mode === "strict";
  const narrow = rt_narrow_wide(type, v);
  if (narrow !== null) return checked || mode === "warn" ? rt_narrow_wide_loss(type, narrow, !checked, "") : narrow[1];
  const x = rt_num(v);
  if (wide && (checked || mode === "warn")) {
    // Digits past int64 are a loss even where their double is 2^63, named as
    // written; a literal's digits saturate silently.
    const t = typeof v === "string" ? v : v instanceof RtStrNum && !(v instanceof RtWideLit) ? v.s : null;
    if (t !== null && /^[-+]?[0-9]+$/.test(t)) {
      const b = x < 0 ? RT_I64_MIN : RT_I64_MAX;
      const msg = "value " + t + " loses information coercing to " + type + " (becomes " + String(b) + ")";
      if (checked) throw new RtAbortError("ombrix: type error: " + msg);
      rt_err("ombrix: warning: " + msg + "\n");
      return rt_i64_elem(b);
    }
  }
  let y: number;
  if (checked) y = rt_coerce_checked(type, x, false, "");
  else if (mode === "warn") y = rt_coerce_checked(type, x, true, "");
  else y = rt_coerce_num(type, x);
  if (!wide) return y;
  return rt_i64_elem(rt_i64_trunc(x));
}
function rt_exact_i64(v: AwkVal): bigint | null {
  if (typeof v === "bigint") return v;
  const t = typeof v === "string" ? v : v instanceof RtStrNum ? v.s : null;
  if (t === null || !/^[ \t\n]*[-+]?[0-9]+[ \t\n]*$/.test(t)) return null;
  const b = BigInt(t.trim());
  return b >= RT_I64_MIN && b <= RT_I64_MAX ? b : null;
}
function rt_i64_elem(b: bigint): AwkVal {
  return b >= -9007199254740992n && b <= 9007199254740992n ? Number(b) : b;
}
// A typed literal's int or i64 element (mode 0 silent, 1 warn, 2 fail): as
// the conversion of its type, except that a text whose number reaches 2^53
// keeps the integer its digits spell, as the collection's store keeps it,
// and digits past int64 saturate, a loss named by the digits written.
export function rt_coerce_elem(type: string, v: AwkVal, mode: number, where: string): AwkVal {
  const judged = mode !== 0;
  const warn = mode === 1;
  if (judged) rt_no_number_loss(v, type, warn, where);
  const narrow = rt_narrow_wide(type, v);
  if (narrow !== null) return judged ? rt_narrow_wide_loss(type, narrow, warn, where) : narrow[1];
  const x = rt_num(v);
  if (typeof v === "bigint") return rt_i64_elem(v);
  const t = typeof v === "string" ? v : v instanceof RtStrNum ? v.s : null;
  if (t !== null && t !== "" && Math.abs(x) >= 9007199254740992) {
    if (/^[-+]?[0-9]+$/.test(t)) {
      const b = BigInt(t);
      if (b >= RT_I64_MIN && b <= RT_I64_MAX) return rt_i64_elem(b);
    }
    const n = rt_i64_trunc(x);
    if (judged) {
      if (!(v instanceof RtWideLit) && /^[-+]?[0-9]+$/.test(t)) {
        const msg = "value " + t + " loses information coercing to " + type + " (becomes " + String(n) + ")" + where;
        if (!warn) throw new RtAbortError("ombrix: type error: " + msg);
        rt_err("ombrix: warning: " + msg + "\n");
      } else {
        rt_coerce_checked(type, x, warn, where);
      }
    }
    return rt_i64_elem(n);
  }
  return judged ? rt_coerce_checked(type, x, warn, where) : rt_coerce_num(type, x);
}
export function rt_typed_coll(v: AwkVal, elemType: string, keyType: string, mode: string): AwkVal {
  if (v instanceof RtColl) v.retype(elemType, keyType, mode);
  return v;
}

// freeze v: a collection or struct becomes immutable, deeply; true for any
// other value, whose variable's slot is frozen instead.
export function rt_freeze(v: AwkVal): boolean {
  if (v instanceof RtColl) v.freeze();
  else if (v instanceof RtBytes) rt_bytes_freeze(v);
  else if (v instanceof RtStruct) {
    if (v.frozen) return false;
    v.frozen = true;
    for (const f of v.f) rt_freeze(f);
  } else return true;
  return false;
}
export function rt_frozen_slot(frozen: boolean, name: string): void {
  if (frozen) throw new RtValueError("cannot reassign frozen scalar '" + name + "' (slot is immutable)");
}

export function rt_pin(v: AwkVal): AwkVal {
  if (v instanceof RtColl) {
    v.pinned = true;
    rt_colls_pinned_or_frozen = true;
  }
  return v;
}
// What a copy parameter (or a `copy` local) is given: a collection of its
// own. A share is one, unless the collection or one inside it is pinned or
// frozen; then it is copied whole.
export function rt_copy_arg(v: AwkVal): AwkVal {
  if (!(v instanceof RtColl)) return v;
  return rt_colls_pinned_or_frozen && v.holdsPinnedOrFrozen() ? v.intentCopy() : v.share();
}
export function rt_share(v: AwkVal): AwkVal {
  return v instanceof RtColl ? v.share() : v;
}

// A set member equal to v (as the comparison operators see them), or -1.
function rt_set_find(items: AwkVal[], v: AwkVal): number {
  for (let i = 0; i < items.length; i++) if (rt_cmp(items[i], v) === 0) return i;
  return -1;
}

export function rt_coll(kind: RtCollKind, items: AwkVal[]): RtColl {
  if (kind !== "Set") return new RtColl(kind, new RtCollBox(items.map(rt_share), null));
  const members: AwkVal[] = [];
  for (const v of items) if (rt_set_find(members, v) < 0) members.push(rt_share(v));
  return new RtColl(kind, new RtCollBox(members, null));
}

export function rt_dict(pairs: [AwkVal, AwkVal][]): RtColl {
  const m = new Map<string, AwkVal>();
  for (const [k, v] of pairs) m.set(rt_key(k), rt_share(v));
  return new RtColl("Dict", new RtCollBox([], m));
}

// A scalar as it stands inside a collection's text: text quoted, numbers
// (and input that looks numeric) bare, the uninitialised value "".
function rt_elem_text(v: AwkVal): string {
  if (v === undefined) return '""';
  if (typeof v === "number") return rt_num_text(v, "%.6g");
  if (typeof v === "bigint") return v.toString();
  if (typeof v === "string") return '"' + v + '"';
  if (v instanceof RtStrNum) return v.n !== null ? v.s : '"' + v.s + '"';
  if (v instanceof RtStruct) return rt_struct_text(v);
  if (v instanceof RtFn) return "function";
  // A bytes value classifies as a number, a mapped file as a string.
  if (v instanceof RtBytes) return rt_str(v);
  if (v instanceof RtMapped) return '"' + rt_str(v) + '"';
  if (v instanceof RtVec) return rt_vec_text(v);
  if (v instanceof RtRange) return '"' + rt_range_text(v) + '"';
  return rt_coll_text(v);
}

export function rt_coll_text(c: RtColl): string {
  if (c.isDict) {
    const parts: string[] = [];
    for (const [k, v] of c.map) parts.push('"' + k + '": ' + rt_elem_text(v));
    return "{" + parts.join(", ") + "}";
  }
  return "[" + c.items.map(rt_elem_text).join(", ") + "]";
}

// The position a subscript names in a sequence: a non-negative integer
// below 2^63, given as a number or as digits alone ("01" names 1); -1 when
// it names none.
function rt_position(k: AwkVal): number {
  if (typeof k === "number") return Number.isInteger(k) && k >= 0 && k < 9223372036854775808 ? k : -1;
  const s = rt_str(k);
  // No text at all is the number 0: "" and the unset value name the first place.
  if (s === "") return 0;
  if (!/^[0-9]+$/.test(s)) return -1;
  const n = Number(s);
  return n < 9223372036854775808 ? n : -1;
}

// c[k]: an element, or "" when there is none (the uninitialised value for
// what is no collection). A read never creates an element. path: read as
// get_path reads, where every place not there is "".
export function rt_cget(c: AwkVal, k: AwkVal, path: boolean = false): AwkVal {
  if (c instanceof RtBytes) return rt_bytes_get(c, rt_num(k));
  if (c instanceof RtRange) return rt_range_get(c, k);
  if (!(c instanceof RtColl)) return undefined;
  // What is not there reads as "", but as the uninitialised value (0 and ""
  // at once) under a key a Dict of declared scalars lacks.
  if (c.isDict) {
    const key = c.rkey(k);
    const v = c.map.get(key);
    return v !== undefined || c.map.has(key) ? v : !path && c.absentUnset() ? undefined : "";
  }
  const i = rt_position(k);
  return i >= 0 && i < c.items.length ? c.items[i] : "";
}

// x[k] of a variable: a value that is no collection is made an array by the
// subscript, which a scalar refuses; an unset one reads as unset.
export function rt_celem(c: AwkVal, k: AwkVal): AwkVal {
  if (c === undefined || c instanceof RtColl || c instanceof RtBytes || c instanceof RtRange)
    return rt_cget(c, k);
  throw rt_scalar_as_array();
}

// A variable holding a number or a text where a collection is subscripted
// (a collection let with no initialiser holds 0): the subscript would make
// it an array, which a scalar refuses.
function rt_scalar_holder(c: AwkVal): boolean {
  return typeof c === "number" || typeof c === "string" || typeof c === "bigint" || c instanceof RtStrNum;
}

// The collection a subscript store of several keys walks: a scalar refuses
// the subscript before the walk (set_path itself says it holds none).
export function rt_csub(c: AwkVal): AwkVal {
  if (rt_scalar_holder(c)) throw rt_scalar_as_array();
  return c;
}

// A lambda's parameter used as an array: a scalar, the unset value
// included, refuses it.
export function rt_lam_coll(c: AwkVal): AwkVal {
  if (c === undefined) throw rt_scalar_as_array();
  return rt_csub(c);
}

// The key an update of c[k] reads and writes: the one its store converts k
// to (a Dict's key type); a frozen one refuses the store first.
export function rt_ckey(c: AwkVal, k: AwkVal): AwkVal {
  return c instanceof RtColl && c.isDict && !c.isFrozen ? c.key(k) : k;
}

// c[k] = v: a dictionary takes any key; a sequence replaces an element or,
// at its length, appends one.
// made: v is a container a key path creates on its way, kept whatever
// the element type.
export function rt_cset(c: AwkVal, k: AwkVal, v: AwkVal, made: boolean = false): AwkVal {
  if (c instanceof RtBytes) return rt_bytes_set(c, rt_num(k), rt_num(v));
  if (!(c instanceof RtColl)) {
    if (rt_scalar_holder(c)) throw rt_scalar_as_array();
    throw new RtError("cannot assign into a value that holds no collection");
  }
  c.checkWritable("assign into");
  if (c.isDict) {
    // The key is judged before the value, as the interpreter judges them.
    const key = rt_key(c.key(k));
    if (!made) v = c.elem(v);
    c.wMap().set(key, rt_share(v));
    return v;
  }
  if (!made) v = c.elem(v);
  const i = rt_position(k);
  if (i < 0) throw new RtError("cannot assign into a " + c.kind + ": the key names no position");
  // Only a List grows by a store at its length; a Set, Queue or Deque
  // replaces an element it has.
  if (i > c.items.length || (i === c.items.length && c.kind !== "List"))
    throw new RtError("cannot assign into a " + c.kind + ": position " + i + " is past its end");
  if (c.kind === "Set") {
    // A store never shrinks a set: a value equal to another member is
    // refused; the new member goes last, in place of the old one.
    for (let j = 0; j < c.items.length; j++)
      if (j !== i && rt_equal(c.items[j], v)) throw new RtError("cannot assign into a Set: the value is already an element");
    const members = c.wItems();
    members.splice(i, 1);
    members.push(rt_share(v));
    if (v instanceof RtColl) c.unNative();
    return v;
  }
  const items = c.wItems();
  if (i === items.length) items.push(rt_share(v));
  else items[i] = rt_share(v);
  if (v instanceof RtColl) c.unNative();
  return v;
}

// k in c: a dictionary's key, a list's position; a set, queue or deque
// holds k as a member.
export function rt_cin(c: AwkVal, k: AwkVal): boolean {
  if (!(c instanceof RtColl)) {
    if (rt_scalar_holder(c)) throw rt_scalar_as_array();
    return false;
  }
  if (c.isDict) return c.map.has(c.rkey(k));
  if (c.kind === "Set") return rt_set_find(c.items, k) >= 0;
  if (c.kind !== "List") return rt_seq_find(c.items, k) >= 0;
  const i = rt_position(k);
  return i >= 0 && i < c.items.length;
}

// delete c[k]: a set loses the member, a dictionary the key, a sequence
// the element at the position; nothing there, nothing changes.
export function rt_delete(c: AwkVal, k: AwkVal): void {
  if (!(c instanceof RtColl)) return;
  if (c.isDict) {
    const key = c.rkey(k);
    c.checkWritable("delete from");
    if (c.map.has(key)) c.wMap().delete(key);
    return;
  }
  c.checkWritable("delete from");
  const i = c.kind === "Set" ? rt_set_find(c.items, k) : rt_position(k);
  if (i >= 0 && i < c.items.length) c.wItems().splice(i, 1);
}

export function rt_vlength(v: AwkVal): number {
  if (v instanceof RtColl) return v.size;
  if (v instanceof RtRange) return rt_range_count(v);
  if (v instanceof RtBytes) return v.u.length;
  return rt_str(v).length;
}

// The collection built-ins.
export function rt_keys(c: AwkVal): RtColl {
  if (!(c instanceof RtColl)) return rt_coll("List", []);
  if (c.isDict) return rt_coll("List", Array.from(c.map.keys()));
  return rt_coll("List", c.kind === "Set" ? c.items : []);
}
export function rt_values(c: AwkVal): RtColl {
  if (c instanceof RtColl && c.kind === "Set") return rt_coll("List", c.items);
  if (!(c instanceof RtColl) || !c.isDict) return rt_coll("List", []);
  return rt_coll("List", Array.from(c.map.values()));
}
export function rt_items(c: AwkVal): RtColl {
  if (!(c instanceof RtColl) || !c.isDict) return rt_coll("List", []);
  return rt_coll(
    "List",
    Array.from(c.map, ([k, v]) => rt_coll("List", [k, v])),
  );
}
// A collection by its elements; any other value by its text, so a range
// (its text "5..1") is never empty, even one without elements.
export function rt_is_empty(c: AwkVal): number {
  if (c instanceof RtRange) return rt_str(c) === "" ? 1 : 0;
  return rt_vlength(c) === 0 ? 1 : 0;
}
// A clone is a deep copy: unfrozen even when the source is frozen.
export function rt_clone(c: AwkVal): AwkVal {
  return c instanceof RtColl ? c.deepCopy() : c;
}
export function rt_enqueue(c: AwkVal, v: AwkVal): AwkVal {
  if (!(c instanceof RtColl)) throw new RtError("cannot enqueue onto a value that holds no collection");
  const q = c;
  q.checkWritable("enqueue onto");
  v = q.elem(v);
  if (q.isDict) throw new RtError("cannot enqueue onto a Dict");
  if (q.kind === "Set") {
    if (rt_set_find(q.items, v) < 0) q.wItems().push(rt_share(v));
  } else q.wItems().push(rt_share(v));
  if (v instanceof RtColl && q.native) {
    q.wItems();
    q.unNative();
  }
  return v;
}
export function rt_push_front(c: AwkVal, v: AwkVal): AwkVal {
  if (!(c instanceof RtColl)) throw new RtError("cannot push onto a value that holds no collection");
  c.checkWritable("push onto");
  // A Set or a Dict has no front to take the element.
  if (c.isDict || c.kind === "Set") throw new RtError(c.isDict ? "cannot push onto a Dict" : "cannot push onto a Set");
  v = c.elem(v);
  c.wItems().unshift(rt_share(v));
  if (c.kind === "List") c.unNative();
  return v;
}
function rt_take(c: AwkVal, front: boolean, remove: boolean, verb: string = "pop from"): AwkVal {
  if (remove && c instanceof RtColl) c.checkWritable(verb);
  if (!(c instanceof RtColl) || c.isDict || c.kind === "Set" || c.items.length === 0) return undefined;
  if (!remove) return c.items[front ? 0 : c.items.length - 1];
  const items = c.wItems();
  if (c.kind === "List") c.unNative();
  return front ? items.shift() : items.pop();
}
export function rt_dequeue(c: AwkVal): AwkVal {
  return rt_take(c, true, true, "dequeue from");
}
export function rt_pop_front(c: AwkVal): AwkVal {
  return rt_take(c, true, true, "dequeue from");
}
export function rt_pop_back(c: AwkVal): AwkVal {
  return rt_take(c, false, true);
}
export function rt_peek_front(c: AwkVal): AwkVal {
  return rt_take(c, true, false);
}
export function rt_peek_back(c: AwkVal): AwkVal {
  return rt_take(c, false, false);
}
// What `for (k in c)` walks: a sequence's positions, a dictionary's keys, a
// set's members; a snapshot, so the body may change the collection.
export function rt_ckeys(c: AwkVal): AwkVal[] {
  if (!(c instanceof RtColl)) return [];
  if (c.isDict) return Array.from(c.map.keys(), rt_strnum);
  if (c.kind === "Set") return c.items.slice();
  return c.items.map((_v, i) => i);
}

// ---- ranges: lo..hi and lo..<hi as values. Their text is the bounds,
// their length the count of lo, lo + 1, ... within the bound, element i
// lo + i; to arithmetic and comparisons they are 0, to conditions true.
export class RtRange {
  readonly lo: number;
  readonly hi: number;
  readonly halfOpen: boolean;
  constructor(lo: number, hi: number, halfOpen: boolean) {
    this.lo = lo;
    this.hi = hi;
    this.halfOpen = halfOpen;
  }
}
export function rt_range(lo: number, hi: number, halfOpen: boolean): RtRange {
  return new RtRange(lo, hi, halfOpen);
}
export function rt_range_text(r: RtRange): string {
  return rt_num_text(r.lo, "%.6g") + (r.halfOpen ? "..<" : "..") + rt_num_text(r.hi, "%.6g");
}
// Counted in closed form: stepping would never end once a step no longer
// changes a large double. A count past 64 bits fails after the output
// printed before it, as the interpreter's does.
function rt_range_count(r: RtRange): number {
  const lo = r.lo;
  const hi = r.hi;
  if (Number.isNaN(lo) || Number.isNaN(hi)) return 0;
  if (r.halfOpen ? !(lo < hi) : !(lo <= hi)) return 0;
  const n = r.halfOpen ? Math.ceil(hi - lo) : Math.floor(hi - lo) + 1;
  if (!(n < 9223372036854775808)) throw new RtValueError("ombrix: range count overflow");
  return n;
}
function rt_range_get(r: RtRange, k: AwkVal): AwkVal {
  const x = rt_num(k);
  const i = Number.isNaN(x) ? 0 : Math.trunc(x);
  let n: number;
  try {
    n = rt_range_count(r);
  } catch {
    n = 9223372036854775807;
  }
  return i < 0 || i >= n ? undefined : r.lo + i;
}

// x? of an Option or Result reached at run time: an Ok's value, an Err's
// error raised; anything else as it is.
export function rt_try(x: AwkVal): AwkVal {
  if (x instanceof RtStruct && x.type.name === "Err") throw new RtError(rt_str(rt_fget(x, "error")));
  if (x instanceof RtStruct && x.type.name === "Ok") return rt_fget(x, "value");
  return x;
}

// ---- structs: values by reference, printed as Name{field: value, ...} ----
// Every struct type of the program, by name (Some, None, Ok and Err among
// them), for the built-ins that build one.
const RT_STRUCT_TYPES: Map<string, RtStructType> = new Map<string, RtStructType>();
function rt_make_struct(name: string, f: AwkVal[]): RtStruct {
  const t = RT_STRUCT_TYPES.get(name);
  if (t === undefined) throw new RtError("struct " + name + " is not defined");
  return new RtStruct(t, f);
}
export class RtStructType {
  readonly name: string;
  readonly fields: string[];
  readonly finals: boolean[];
  // Per field what a store converts to: "int", "float", "str" or "" (as given).
  readonly kinds: string[];
  private readonly slot: Map<string, number>;
  constructor(name: string, fields: string[], finals: boolean[], kinds: string[] = [], declared: boolean = true) {
    this.name = name;
    this.fields = fields;
    this.finals = finals;
    this.kinds = kinds;
    this.slot = new Map<string, number>(fields.map((f, i): [string, number] => [f, i]));
    if (declared) RT_STRUCT_TYPES.set(name, this);
  }
  // A field's slot; -1 for a name the struct does not have.
  at(field: string): number {
    const i = this.slot.get(field);
    return i === undefined ? -1 : i;
  }
}
export class RtStruct {
  readonly type: RtStructType;
  readonly f: AwkVal[];
  frozen: boolean = false;
  constructor(type: RtStructType, f: AwkVal[]) {
    this.type = type;
    this.f = rt_boxed(f);
  }
  get __tag(): string {
    return this.type.name;
  }
}

// Integer fields hold 64 bits whatever their declared width: "int" fields
// a signed bigint, "u64" ones 0 to 2^64 - 1 as a u64 variable holds it. A
// store takes a text's digits exactly (an unsigned field's past the signed
// range too), anything else by its number truncated and saturated, NaN 0;
// a negative number keeps its bits in an unsigned field.
const RT_F_MIN = -(1n << 63n);
const RT_F_MAX = (1n << 63n) - 1n;
const RT_F_TOP = (1n << 64n) - 1n;
// A text's integer as the field's 64 bits (signed), or null.
function rt_fint_digits(v: AwkVal, unsigned: boolean): bigint | null {
  const s = typeof v === "string" ? v : v instanceof RtStrNum ? v.s : typeof v === "bigint" ? v.toString() : "";
  if (!/^[-+]?[0-9]+$/.test(s) || s.startsWith("+-")) return null;
  const b = BigInt(s);
  if (b >= RT_F_MIN && b <= RT_F_MAX) return b;
  return unsigned && b > 0n && b <= RT_F_TOP && s[0] !== "-" ? BigInt.asIntN(64, b) : null;
}
function rt_fint_bits(v: AwkVal, unsigned: boolean): bigint {
  const d = rt_fint_digits(v, unsigned);
  if (d !== null) return d;
  const x = rt_num(v);
  if (Number.isNaN(x)) return 0n;
  if (unsigned && x >= 18446744073709551616) return -1n;
  if (unsigned && x >= 9223372036854775808) return BigInt.asIntN(64, BigInt(x));
  if (x >= 9223372036854775808) return RT_F_MAX;
  if (x <= -9223372036854775808) return RT_F_MIN;
  return BigInt(Math.trunc(x));
}
export function rt_fint(v: AwkVal): bigint {
  return typeof v === "bigint" && v >= RT_F_MIN && v <= RT_F_MAX ? v : rt_fint_bits(v, false);
}
function rt_fu64_of(bits: bigint): AwkVal {
  const u = BigInt.asUintN(64, bits);
  return u <= 9007199254740992n ? Number(u) : new RtU64(u.toString(), Number(u));
}
export function rt_fu64(v: AwkVal): AwkVal {
  return rt_fu64_of(rt_fint_bits(v, true));
}
// An integer field's value as an operator's result: a number while a double
// holds it whole, past that the field's exact value.
function rt_fint_result(bits: bigint, unsigned: boolean): AwkVal {
  if (unsigned) return rt_fu64_of(bits);
  return bits >= -9007199254740992n && bits <= 9007199254740992n ? Number(bits) : bits;
}
// The exact integer of an operand an integer field can take, or null.
function rt_fint_operand(v: AwkVal, unsigned: boolean): bigint | null {
  if (v instanceof RtColl || v instanceof RtStruct || v instanceof RtFn || v instanceof RtBytes) return null;
  const d = rt_fint_digits(v, unsigned);
  if (d !== null) return d;
  const x = rt_num(v);
  if (!(x > -9223372036854775808 && x < 9223372036854775808) || x !== Math.trunc(x)) return null;
  return BigInt(x);
}
// The integer road of an operator (0 +=, 1 -=, 2 *=, 3 %=, 4 ++, 5 --) on
// a field's 64 bits; null when an operand is no integer or the result
// leaves the field's range, which then takes the road of doubles.
function rt_fint_apply(op: number, c: bigint, r: bigint, unsigned: boolean): bigint | null {
  if (op === 4) r = 1n;
  if (op === 5) r = -1n;
  if (!unsigned) {
    let x: bigint;
    if (op === 3) {
      if (r === 0n) return null;
      x = r === -1n ? 0n : c % r;
    } else x = op === 1 ? c - r : op === 2 ? c * r : c + r;
    return x >= RT_F_MIN && x <= RT_F_MAX ? x : null;
  }
  const u = BigInt.asUintN(64, c);
  const neg = r < 0n;
  const mag = neg ? -r : r;
  let x: bigint;
  if (op === 3) {
    if (r <= 0n) return null;
    x = u % r;
  } else if (op === 2) {
    if (neg && u !== 0n) return null;
    x = u * mag;
  } else x = (op === 1) !== neg ? u - mag : u + mag;
  return x >= 0n && x <= RT_F_TOP ? BigInt.asIntN(64, x) : null;
}
// A compound operator or step on a struct field: an integer field computes
// in integers, exact past 2^53, and falls back to doubles (saturating) when
// an operand is no integer or the result leaves its range; any other field
// computes in doubles. The value of the expression: the new value, or with
// post the old one.
export function rt_fop_num(o: AwkVal, field: string, op: number, r: AwkVal, post: boolean): AwkVal {
  const i = o instanceof RtStruct ? o.type.at(field) : -1;
  const kind = i >= 0 ? (o as RtStruct).type.kinds[i] : undefined;
  const old = i >= 0 ? (o as RtStruct).f[i] : undefined;
  if (kind === "int" || kind === "u64") {
    const unsigned = kind === "u64";
    const present = old !== undefined;
    const c = present ? rt_fint_bits(old, unsigned) : 0n;
    const rb = op >= 4 ? 0n : rt_fint_operand(r, unsigned);
    const x = rb === null ? null : rt_fint_apply(op, c, rb, unsigned);
    if (x !== null) {
      rt_fop(o, field, unsigned ? rt_fu64_of(x) : x);
      return post ? (present ? rt_fint_result(c, unsigned) : undefined) : rt_fint_result(x, unsigned);
    }
  }
  const cur = rt_num(old);
  const rhs = op >= 4 ? 1 : rt_num(r);
  const next = op === 0 || op === 4 ? cur + rhs : op === 1 || op === 5 ? cur - rhs : op === 2 ? cur * rhs : rt_mod(cur, rhs);
  const stored = rt_fop(o, field, rt_field_value(kind, next));
  // A field the struct lacks is left alone: a compound store yields the
  // empty value, a step the stepped 0.
  if (i < 0 && op < 4) return stored;
  return post ? (kind === "int" || kind === "u64" ? old : cur) : next;
}

// A field's value as a store of its kind converts it.
function rt_field_value(kind: string | undefined, v: AwkVal): AwkVal {
  if (kind === "int") return rt_fint(v);
  if (kind === "u64") return rt_fu64(v);
  if (kind === "float") return rt_num(v);
  if (kind === "str") return rt_str(v);
  return rt_share(v);
}
// MakeStruct(type, names, values): a declared struct given each of its
// fields takes them in its own order, converted to their types; a struct of
// an undeclared type has the names given, in their order.
export function rt_MakeStruct(type: AwkVal, names: AwkVal, values: AwkVal): RtStruct {
  return rt_struct_of(
    rt_str(type),
    rt_elems(names).map((v) => rt_str(v)),
    rt_elems(values),
  );
}
export function rt_struct_of(t: string, ns: string[], vs: AwkVal[]): RtStruct {
  const decl = RT_STRUCT_TYPES.get(t);
  if (decl !== undefined && ns.length === decl.fields.length && decl.fields.every((f) => ns.indexOf(f) >= 0))
    return new RtStruct(
      decl,
      decl.fields.map((f, i) => {
        const j = ns.indexOf(f);
        return j < vs.length ? rt_field_value(decl.kinds[i], vs[j]) : undefined;
      }),
    );
  if (decl === undefined) {
    const own = new RtStructType(t, ns, ns.map(() => false), [], false);
    return new RtStruct(own, ns.map((_n, j) => (j < vs.length ? rt_share(vs[j]) : undefined)));
  }
  // Some of a declared type's fields: two or more given names take the
  // declared order (names the type lacks keep theirs, at the end), and each
  // field converts as the declared field at its position does, as the
  // interpreter's struct builder stores them; finals follow the field name.
  let order = ns.map((_n, j) => j);
  if (ns.length >= 2) {
    const used = ns.map(() => false);
    order = [];
    for (const f of decl.fields) {
      const j = ns.findIndex((n, k) => !used[k] && n === f);
      if (j >= 0) {
        used[j] = true;
        order.push(j);
      }
    }
    ns.forEach((_n, j) => {
      if (!used[j]) order.push(j);
    });
  }
  const names = order.map((j) => ns[j]);
  const kinds = names.map((_n, i) => (i < decl.kinds.length ? decl.kinds[i] : ""));
  const finals = names.map((n) => decl.at(n) >= 0 && decl.finals[decl.at(n)]);
  const sub = new RtStructType(t, names, finals, kinds, false);
  return new RtStruct(sub, order.map((j, i) => (j < vs.length ? rt_field_value(kinds[i], vs[j]) : undefined)));
}
export function rt_Fields(v: AwkVal): RtColl {
  return rt_coll("List", v instanceof RtStruct ? v.type.fields.slice() : []);
}
export function rt_GetField(v: AwkVal, k: AwkVal): AwkVal {
  if (!(v instanceof RtStruct)) return "";
  const i = v.type.at(rt_str(k));
  // A field the struct does not have reads as the runtime's empty value,
  // whose text is "0".
  return i < 0 ? "0" : rt_share(v.f[i]);
}
// The value stored is the result, taken before the store.
// A frozen struct refuses the write before the field is looked up, so a
// name it lacks raises too; on an unfrozen one such a name is ignored.
export function rt_SetField(v: AwkVal, k: AwkVal, x: AwkVal): AwkVal {
  if (!(v instanceof RtStruct)) return x;
  const name = rt_str(k);
  const i = v.type.at(name);
  if (i >= 0) rt_fset(v, name, rt_field_value(v.type.kinds[i], x));
  else if (v.frozen) rt_fset(v, name, x);
  return x;
}
export function rt_ValueList(...items: AwkVal[]): RtColl {
  return rt_coll("List", items);
}
export function rt_ValueDict(...kv: AwkVal[]): RtColl {
  if (kv.length % 2 !== 0) rt_value_dict_odd();
  const pairs: [AwkVal, AwkVal][] = [];
  for (let i = 0; i + 1 < kv.length; i += 2) pairs.push([kv[i], kv[i + 1]]);
  return rt_dict(pairs);
}
// An odd count is refused before any argument is evaluated.
export function rt_value_dict_odd(): never {
  throw new RtValueError("ombrix: ValueDict expects key/value pairs");
}
// MakeCollection(kind, items, keys, elemType, keyType, mode, frozen): a
// collection of the kind over the items (a Dict pairs them with the keys),
// tagged with the types and the mode; frozen (deeply) unless frozen is 0.
// The elements MakeCollection takes from a value: its positions 0 up to its
// length, read as get_path reads them (a Dict's values under the keys "0",
// "1" ..., the numbers of a range, an empty value per byte of a text).
function rt_make_items(v: AwkVal): AwkVal[] {
  if (v instanceof RtColl && !v.isDict) return v.items;
  const n = Math.trunc(rt_vlength(v));
  const out: AwkVal[] = [];
  for (let i = 0; i < n; i++) {
    const e = v instanceof RtColl || v instanceof RtRange ? rt_cget(v, i) : undefined;
    out.push(e === undefined ? "" : e);
  }
  return out;
}
export function rt_MakeCollection(kind: AwkVal, items: AwkVal, keys: AwkVal, elemType: AwkVal, keyType: AwkVal, mode: AwkVal, frozen: AwkVal): RtColl {
  const k = rt_str(kind);
  const freeze = rt_num(frozen) !== 0;
  // A frozen result holds copies of the nested collections it is given, so
  // that the freeze never reaches a collection another value holds.
  const elems = rt_make_items(items).map((e) => (freeze && e instanceof RtColl ? e.deepCopy() : e));
  let c: RtColl;
  if (k === "Dict") {
    const ks = rt_make_items(keys);
    const pairs: [AwkVal, AwkVal][] = [];
    for (let i = 0; i < ks.length && i < elems.length; i++) pairs.push([ks[i], elems[i]]);
    c = rt_dict(pairs);
  } else c = rt_coll(k === "Set" || k === "Queue" || k === "Deque" ? k : "List", elems);
  c.tag(rt_str(elemType), rt_str(keyType), rt_str(mode));
  if (freeze) c.freeze();
  return c;
}
let rt_collinfo_type: RtStructType | null = null;
export function rt_CollectionInfo(v: AwkVal): RtStruct {
  if (rt_collinfo_type === null)
    rt_collinfo_type = new RtStructType("CollectionInfo", ["kind", "elem_type", "key_type", "elem_mode", "frozen"], [false, false, false, false, false], [], false);
  const f: AwkVal[] = v instanceof RtColl ? [v.kind, ...v.typing()] : ["", "", "", "", 0];
  return new RtStruct(rt_collinfo_type, f);
}
export function rt_struct_text(s: RtStruct): string {
  const parts: string[] = [];
  for (let i = 0; i < s.f.length; i++) parts.push(s.type.fields[i] + ": " + rt_str(s.f[i]));
  return s.type.name + "{" + parts.join(", ") + "}";
}
// A field the struct lacks, or a field of anything but a struct, reads as
// unset; a store into one of a non-struct ends the run.
export function rt_fget(o: AwkVal, field: string): AwkVal {
  if (!(o instanceof RtStruct)) return undefined;
  const i = o.type.at(field);
  return i < 0 ? undefined : o.f[i];
}
// The target of a compound store into a field: a struct, refused before
// the right side runs.
export function rt_fstruct(o: AwkVal, field: string): AwkVal {
  if (!(o instanceof RtStruct))
    throw new RtValueError("cannot assign field '" + field + "' of a value that is not a struct");
  return o;
}
export function rt_fset(o: AwkVal, field: string, v: AwkVal): AwkVal {
  if (!(o instanceof RtStruct))
    throw new RtValueError("cannot assign field '" + field + "' of a value that is not a struct");
  const s = o;
  if (s.frozen) throw new RtValueError("cannot modify a frozen struct '" + s.type.name + "' (value is immutable)");
  const i = s.type.at(field);
  // A field the struct lacks is left alone, as the interpreter's store does
  // (the checks refuse it earlier where the struct's type is known).
  if (i < 0) return v;
  if (s.type.finals[i])
    throw new RtValueError("cannot reassign 'final' field '" + field + "' of struct '" + s.type.name + "'");
  s.f[i] = rt_share(v);
  return v;
}

// The store of a compound operator or increment: a field the struct lacks
// is left alone and the expression is the runtime's empty value, whose text
// is "0", even on a frozen struct.
export function rt_fop(o: AwkVal, field: string, v: AwkVal): AwkVal {
  if (o instanceof RtStruct && o.type.at(field) < 0) return "0";
  return rt_fset(o, field, v);
}

// A number converted to a declared numeric type as a coercion does:
// integers truncate (saturating at the 64-bit range) and wrap to their
// width, f32 rounds to the nearest single.
const RT_COERCE_BITS: Map<string, [number, boolean]> = new Map<string, [number, boolean]>([
  ["int", [64, true]], ["i64", [64, true]], ["uint", [64, false]], ["u64", [64, false]],
  ["i32", [32, true]], ["i16", [16, true]], ["i8", [8, true]], ["u32", [32, false]],
  ["u16", [16, false]], ["u8", [8, false]], ["byte", [8, false]],
]);
export function rt_coerce_num(type: string, x: number): number {
  if (type === "f32") return Math.fround(x);
  const row = RT_COERCE_BITS.get(type);
  if (row === undefined) return x;
  let i: bigint;
  if (Number.isNaN(x)) i = 0n;
  else if (x >= 9223372036854775807) i = 9223372036854775807n;
  else if (x <= -9223372036854775808) i = -9223372036854775808n;
  else i = BigInt(Math.trunc(x));
  const [bits, signed] = row;
  if (bits === 64) return Number(signed ? i : BigInt.asUintN(64, i));
  return Number(signed ? BigInt.asIntN(bits, i) : BigInt.asUintN(bits, i));
}
// The int64 a value's text spells: decimal digits after one optional sign
// and nothing else (a regex value's text is its pattern), else null.
function rt_text_i64(v: AwkVal): bigint | null {
  const t = typeof v === "string" ? v : v instanceof RtStrNum && !(v instanceof RtRegexVal) ? v.s : null;
  if (t === null || !/^[-+]?[0-9]+$/.test(t)) return null;
  const b = BigInt(t);
  return b >= RT_I64_MIN && b <= RT_I64_MAX ? b : null;
}
// The integer a narrow type keeps of a value that is an int64 whose number
// reaches 2^53 (a bigint, or a text of its digits), with the value itself:
// its low bits, which the value's double would not give; null for any other
// value or type.
function rt_narrow_wide(type: string, v: AwkVal): [bigint, number] | null {
  const row = RT_COERCE_BITS.get(type);
  if (row === undefined || row[0] === 64) return null;
  const b = typeof v === "bigint" ? v : rt_text_i64(v);
  if (b === null || (b > -9007199254740992n && b < 9007199254740992n)) return null;
  return [b, Number(row[1] ? BigInt.asIntN(row[0], b) : BigInt.asUintN(row[0], b))];
}
// Such a value's loss, judged with both integers whole.
function rt_narrow_wide_loss(type: string, w: [bigint, number], warn: boolean, where: string): number {
  if (BigInt(w[1]) === w[0]) return w[1];
  const msg = "value " + w[0].toString() + " loses information coercing to " + type + " (becomes " + String(w[1]) + ")" + where;
  if (!warn) throw new RtAbortError("ombrix: type error: " + msg);
  rt_err("ombrix: warning: " + msg + "\n");
  return w[1];
}
// The coercions of a value rather than of its number: a narrow type keeps
// the low bits of an int64 past 2^53 exactly.
export function rt_coerce_num_v(type: string, v: AwkVal): number {
  const w = rt_narrow_wide(type, v);
  return w !== null ? w[1] : rt_coerce_num(type, rt_num(v));
}
export function rt_coerce_checked_v(type: string, v: AwkVal, warn: boolean, where: string): number {
  const w = rt_narrow_wide(type, v);
  if (w !== null) return rt_narrow_wide_loss(type, w, warn, where);
  return rt_coerce_checked(type, rt_num_checked(v, type, warn, where), warn, where);
}
// NaN is "-nan", as it prints: the NaNs arithmetic makes carry the sign bit.
function rt_type_num_text(x: number): string {
  if (Math.abs(x) < 9e15 && Number.isInteger(x)) return String(x === 0 ? 0 : x);
  if (Number.isNaN(x)) return "-nan";
  if (!Number.isFinite(x)) return x > 0 ? "inf" : "-inf";
  return rt_shortest_text(x);
}
// The shortest digits that read back to x, fixed or scientific, whichever
// is shorter (fixed on a tie); a fixed integer is written exactly.
function rt_shortest_text(x: number): string {
  const e = x.toExponential();
  const neg = x < 0 ? "-" : "";
  const at = e.indexOf("e");
  const digits = e.slice(neg ? 1 : 0, at).replace(".", "");
  const k = digits.length;
  const ex = Number(e.slice(at + 1));
  const n = ex + 1;
  const mag = String(Math.abs(ex));
  const sci = digits[0] + (k > 1 ? "." + digits.slice(1) : "") + "e" + (ex < 0 ? "-" : "+") + (mag.length < 2 ? "0" : "") + mag;
  let fixed: string;
  if (n <= 0) fixed = "0." + "0".repeat(-n) + digits;
  else if (n < k) fixed = digits.slice(0, n) + "." + digits.slice(n);
  else fixed = BigInt(Math.abs(x)).toString();
  return neg + (fixed.length <= sci.length ? fixed : sci);
}
// A collection or a struct has no number: stored where a number is declared,
// the 0 kept in its place loses the whole value, named by its kind or struct.
export function rt_no_number_loss(v: AwkVal, type: string, warn: boolean, where: string): void {
  const name = v instanceof RtColl ? v.kind : v instanceof RtStruct ? "struct " + v.type.name : null;
  if (name === null) return;
  const msg = "value " + name + " loses information coercing to " + type + " (becomes 0)" + where;
  if (!warn) throw new RtAbortError("ombrix: type error: " + msg);
  rt_err("ombrix: warning: " + msg + "\n");
}
// The number of a value bound to a declared number under a reporting mode.
export function rt_num_checked(v: AwkVal, type: string, warn: boolean, where: string): number {
  rt_no_number_loss(v, type, warn, where);
  return rt_num(v);
}
// A checked coercion: a value the type cannot hold exactly is a warning on
// standard error or a type error.
export function rt_coerce_checked(type: string, x: number, warn: boolean, where: string): number {
  const y = rt_coerce_num(type, x);
  // NaN stays NaN in a float type: nothing is lost.
  if (y === x || (Number.isNaN(x) && Number.isNaN(y))) return y;
  // The double 2^63 given back is stored as int64's largest.
  const top = (type === "i64" || type === "int") && y >= 9223372036854775808;
  const msg =
    "value " + rt_type_num_text(x) + " loses information coercing to " + type + " (becomes " + (top ? "9223372036854775807" : rt_type_num_text(y)) + ")" + where;
  if (!warn) throw new RtAbortError("ombrix: type error: " + msg);
  rt_err("ombrix: warning: " + msg + "\n");
  return y;
}

// u64 values: 0 to 2^64 - 1 held exactly; past 2^53 a strnum whose text is
// the unsigned digits and whose number is the nearest double.
const RT_U64_TOP = 18446744073709551615n;
function rt_u64_value(b: bigint): AwkVal {
  return b <= 9007199254740992n ? Number(b) : new RtU64(b.toString(), Number(b));
}
function rt_u64_digits(v: AwkVal): string | null {
  const t = typeof v === "string" ? v : v instanceof RtStrNum ? v.s : typeof v === "bigint" ? v.toString() : null;
  return t !== null && /^-?[0-9]+$/.test(t) ? t : null;
}
// What the value converts to, whether nothing is lost, and whether it lies
// in the range (a fraction truncates, NaN gives 0); negative integers from
// -2^63 wrap, lower ones give 2^63, larger ones 2^64 - 1.
function rt_u64_fit(v: AwkVal): [bigint, boolean, boolean] {
  const t = rt_u64_digits(v);
  if (t !== null) {
    const b = BigInt(t);
    if (b >= 0n) return b <= RT_U64_TOP ? [b, true, true] : [RT_U64_TOP, false, false];
    if (b >= -9223372036854775808n) return [BigInt.asUintN(64, b), false, false];
    return [9223372036854775808n, false, false];
  }
  const x = rt_num(v);
  if (Number.isNaN(x)) return [0n, false, true];
  if (x >= 18446744073709551616) return [RT_U64_TOP, false, false];
  if (x > -1) {
    const b = BigInt(Math.trunc(x));
    return [b, Number(b) === x, true];
  }
  if (x <= -9223372036854775808) return [9223372036854775808n, false, false];
  return [BigInt.asUintN(64, BigInt(Math.trunc(x))), false, false];
}
export function rt_coerce_u64(v: AwkVal): AwkVal {
  return rt_u64_value(rt_u64_fit(v)[0]);
}
// i64 of a value: a text that is a whole int64 keeps its digits past 2^53,
// as a store into an i64 reads it, and an int64 stays itself; any other
// value converts by its number, at or past 2^63 to the largest int64.
export function rt_coerce_i64(v: AwkVal): AwkVal {
  let b = typeof v === "bigint" ? v : rt_text_i64(v);
  if (b === null) {
    const x = rt_num(v);
    if (!(x >= 9223372036854775808)) return rt_coerce_num("i64", x);
    b = RT_I64_MAX;
  }
  return b >= -9007199254740992n && b <= 9007199254740992n ? Number(b) : rt_exact_int(b.toString());
}
export function rt_coerce_u64_checked(type: string, v: AwkVal, warn: boolean, where: string): AwkVal {
  const [b, lossless] = rt_u64_fit(v);
  if (!lossless) {
    const from = rt_u64_digits(v) ?? rt_type_num_text(rt_num(v));
    const msg = "value " + from + " loses information coercing to " + type + " (becomes " + b.toString() + ")" + where;
    if (!warn) throw new RtAbortError("ombrix: type error: " + msg);
    rt_err("ombrix: warning: " + msg + "\n");
  }
  return rt_u64_value(b);
}
// A u64 let's value, a typed literal's element or a constructor's field
// under a reporting mode: a collection or a struct, which has no number, is
// a loss too.
export function rt_coerce_u64_let_checked(type: string, v: AwkVal, warn: boolean, where: string): AwkVal {
  rt_no_number_loss(v, type, warn, where);
  return rt_coerce_u64_checked(type, v, warn, where);
}
// A u64 result or typed global: outside the range the overflow error,
// unless the code wraps.
export function rt_fit_u64(v: AwkVal, where: string, wrap: boolean): AwkVal {
  const [b, , inRange] = rt_u64_fit(v);
  if (!inRange && !wrap) throw new RtAbortError("dorrik: " + where + ": integer overflow");
  return rt_u64_value(b);
}

// The same for an int or i64, as its bigint: a value the coercion takes
// to 2^63, which no int64 holds, saturates to the largest one, as the
// report names it.
export function rt_coerce_checked_i64(type: string, x: number, warn: boolean, where: string): bigint {
  const y = rt_coerce_checked(type, x, warn, where);
  return y < 9223372036854775808 ? BigInt(y) : 9223372036854775807n;
}
// An int or i64 let's value under a reporting mode: a collection or a
// struct is a loss; a text that is a whole int64 past 2^53 fits as its
// digits, which its double would round unseen; anything else as above.
export function rt_let_checked_i64(type: string, v: AwkVal, warn: boolean, where: string): bigint {
  rt_no_number_loss(v, type, warn, where);
  const b = rt_text_i64(v);
  if (b !== null && (b > 9007199254740992n || b < -9007199254740992n)) return b;
  return rt_coerce_checked_i64(type, rt_num(v), warn, where);
}

// TypeName and StructType: what a value holds, by the language's type names.
export function rt_type_name(v: AwkVal): string {
  if (v instanceof RtColl) return v.kind;
  if (v instanceof RtEnumVal) return v.type;
  if (v instanceof RtStruct) return v.type.name;
  if (typeof v === "number") return "f64";
  if (typeof v === "bigint") return "f64";
  if (v instanceof RtStrNum) return v.n !== null ? "f64" : "str";
  if (v instanceof RtFn) return "f64";
  if (v instanceof RtBytes) return "bytes";
  if (v instanceof RtMapped) return "MappedFile";
  return "str";
}
export function rt_struct_type(v: AwkVal): string {
  if (v instanceof RtEnumVal) return v.type;
  return v instanceof RtStruct ? v.type.name : "";
}

// An enum value: its ordinal as a number and as text, with its type and
// variant beside.
export class RtEnumVal extends RtStrNum {
  readonly type: string;
  readonly variant: string;
  constructor(type: string, variant: string, ordinal: bigint) {
    super(ordinal.toString(), Number(ordinal));
    this.type = type;
    this.variant = variant;
  }
}
export function rt_MakeEnum(type: AwkVal, variant: AwkVal, ordinal: AwkVal): RtEnumVal {
  return new RtEnumVal(rt_str(type), rt_str(variant), rt_i64_sat(rt_num(ordinal)));
}
let rt_enuminfo_type: RtStructType | null = null;
export function rt_EnumInfo(v: AwkVal): RtStruct {
  if (rt_enuminfo_type === null)
    rt_enuminfo_type = new RtStructType("EnumInfo", ["type", "variant", "ordinal"], [false, false, false], [], false);
  const f: AwkVal[] = v instanceof RtEnumVal ? [v.type, v.variant, rt_num(v)] : ["", "", 0];
  return new RtStruct(rt_enuminfo_type, f);
}

// ---- function values: lambdas and named functions ------------------------
// A function value: its call over the arguments by position (a parameter
// left out is a hole in the array) and its parameters' names.
export class RtFn {
  readonly call: (args: AwkVal[]) => AwkVal;
  readonly params: string[];
  constructor(call: (args: AwkVal[]) => AwkVal, params: string[] = []) {
    this.call = call;
    this.params = params;
  }
}
// The callee of a call of a value, checked before its arguments run: any
// other value fails with the caller's text.
export function rt_callable(f: AwkVal, failure: string): RtFn {
  if (!(f instanceof RtFn)) throw new RtValueError(failure);
  return f;
}
export function rt_invoke(f: RtFn, args: AwkVal[]): AwkVal {
  return f.call(args);
}
// A call with named arguments: each binds the parameter of its name, the
// others the next position.
export function rt_invoke_named(f: RtFn, args: AwkVal[], names: string[]): AwkVal {
  const bound: AwkVal[] = [];
  let pos = 0;
  for (let k = 0; k < args.length; k++) {
    if (names[k] === "") {
      if (pos < f.params.length) bound[pos] = args[k];
      pos++;
      continue;
    }
    const i = f.params.indexOf(names[k]);
    if (i < 0) throw new RtValueError("lambda call: call has no parameter named '" + names[k] + "'");
    if (i in bound) throw new RtValueError("lambda call: parameter '" + names[k] + "' is bound more than once");
    bound[i] = args[k];
  }
  return f.call(bound);
}

// map, filter, reduce and find: the function once per element of a List.
function rt_hof_list(name: string, c: AwkVal, f: AwkVal): [AwkVal[], RtFn] {
  if (!(f instanceof RtFn)) throw new RtValueError(name + " expects a callable function");
  if (!(c instanceof RtColl) || c.kind !== "List") throw new RtValueError(name + " expects a List");
  return [c.items.slice(), f];
}
// map over an Option or Result changes the value inside Some or Ok.
export function rt_map(c: AwkVal, f: AwkVal): AwkVal {
  const tag = rt_optres_tag(c);
  if (tag !== "") {
    if (!(f instanceof RtFn)) throw new RtValueError("map expects a callable function");
    if (tag === "Some" || tag === "Ok") return rt_make_struct(tag, [f.call([rt_fget(c, "value")])]);
    return c;
  }
  const [items, fn] = rt_hof_list("map", c, f);
  return rt_coll("List", items.map((v) => fn.call([rt_share(v)])));
}
export function rt_filter(c: AwkVal, f: AwkVal): RtColl {
  const [items, fn] = rt_hof_list("filter", c, f);
  return rt_coll("List", items.filter((v) => rt_bool(fn.call([rt_share(v)]))));
}
export function rt_reduce(c: AwkVal, init: AwkVal, f: AwkVal): AwkVal {
  const [items, fn] = rt_hof_list("reduce", c, f);
  let acc: AwkVal = init;
  for (const v of items) acc = fn.call([acc, rt_share(v)]);
  return acc;
}
// On a bytes value find searches its bytes instead.
export function rt_find(c: AwkVal, f: AwkVal, start?: number): AwkVal {
  if (c instanceof RtBytes) return rt_bytes_find(c, f, start === undefined ? 0 : start);
  const [items, fn] = rt_hof_list("find", c, f);
  for (const v of items) if (rt_bool(fn.call([rt_share(v)]))) return rt_make_struct("Some", [rt_share(v)]);
  return rt_make_struct("None", []);
}

// Key paths through nested collections. A write makes each collection on
// the way its own (a shared one is copied first) and creates a missing
// dictionary where the path goes on.
function rt_child_for_write(c: AwkVal, k: AwkVal): AwkVal {
  if (!(c instanceof RtColl)) return undefined;
  if (c.isDict) c.wMap();
  else c.wItems();
  if (!(rt_cget(c, k) instanceof RtColl)) rt_cset(c, k, rt_dict([]), true);
  return rt_cget(c, k);
}
// The result is the value as stored (coerced to a typed container's
// element type); a bytes value has no key path to store through.
export function rt_set_path(c: AwkVal, ...rest: AwkVal[]): AwkVal {
  const v = rest[rest.length - 1];
  if (c instanceof RtBytes) throw new RtError("cannot assign into a value that holds no collection");
  let cur = c;
  for (let i = 0; i + 2 < rest.length; i++) cur = rt_child_for_write(cur, rest[i]);
  // set_path names no subscript: a scalar is no collection to store into.
  if (!(cur instanceof RtColl)) throw new RtError("cannot assign into a value that holds no collection");
  return rt_cset(cur, rest[rest.length - 2], v);
}
export function rt_get_path(c: AwkVal, ...keys: AwkVal[]): AwkVal {
  // One byte of a bytes value; further subscripts are ignored.
  if (c instanceof RtBytes) return rt_bytes_get(c, keys.length > 0 ? rt_num(keys[0]) : 0);
  // Any place the path does not reach reads as "", whatever the types.
  let cur = c;
  for (const k of keys) {
    if (!(cur instanceof RtColl || cur instanceof RtRange || cur instanceof RtBytes)) return "";
    cur = rt_cget(cur, k, true);
  }
  return cur;
}
// Only dictionaries and lists have places a path can name: a path through
// a set, queue or deque, or through a scalar, names nothing.
export function rt_exists_path(c: AwkVal, ...keys: AwkVal[]): number {
  let cur = c;
  if (keys.length === 0) return 0;
  for (const k of keys) {
    if (!(cur instanceof RtColl) || !(cur.isDict || cur.kind === "List") || !rt_cin(cur, k)) return 0;
    cur = rt_cget(cur, k);
  }
  return 1;
}
export function rt_delete_path(c: AwkVal, ...keys: AwkVal[]): AwkVal {
  let cur = c;
  for (let i = 0; i + 1 < keys.length; i++) {
    if (!rt_cin(cur, keys[i])) return undefined;
    cur = rt_child_for_write(cur, keys[i]);
  }
  rt_delete(cur, keys[keys.length - 1]);
  return undefined;
}
// A store through a copy or inout parameter: the path set, the collection
// itself the result.
export function rt_intent_set_path(c: AwkVal, ...rest: AwkVal[]): AwkVal {
  rt_set_path(c, ...rest);
  return c;
}

// What `for k, v in c` walks, on a snapshot of c: a dictionary's keys with
// their values, a set's members (each its own value), a sequence's
// positions; any other value its length's positions.
export function rt_pairs(c: AwkVal): [AwkVal, AwkVal][] {
  const snap = rt_share(c);
  const len = rt_vlength(snap);
  const keys = rt_keys(snap);
  const byKey = keys.size === len && len > 0;
  const vals = byKey ? rt_values(snap) : undefined;
  const out: [AwkVal, AwkVal][] = [];
  for (let i = 0; i < len; i++) {
    if (vals) out.push([keys.items[i], vals.items[i]]);
    else out.push([i, rt_cget(snap, i)]);
  }
  return out;
}

// ---- queries, transforms and set algebra: every result is a new collection
// Equality as the interpreter's: scalars as == sees them, collections of one
// kind element by element (a set by membership), structs field by field.
export function rt_equal(a: AwkVal, b: AwkVal): boolean {
  if (a instanceof RtColl || b instanceof RtColl) {
    if (!(a instanceof RtColl) || !(b instanceof RtColl) || a.kind !== b.kind || a.size !== b.size) return false;
    if (a.isDict) {
      for (const [k, v] of a.map) if (!b.map.has(k) || !rt_equal(v, b.map.get(k))) return false;
      return true;
    }
    if (a.kind === "Set") return a.items.every((x) => rt_seq_find(b.items, x) >= 0);
    return a.items.every((x, i) => rt_equal(x, b.items[i]));
  }
  if (a instanceof RtStruct || b instanceof RtStruct) {
    if (!(a instanceof RtStruct) || !(b instanceof RtStruct)) return false;
    if (a === b) return true;
    return a.type === b.type && a.f.every((x, i) => rt_equal(x, b.f[i]));
  }
  if (a instanceof RtFn || b instanceof RtFn) return a === b;
  return rt_cmp(a, b) === 0;
}
// a == b: two collections by their contents, a collection and any other
// value by its printed text, everything else as AWK compares.
export function rt_eqv(a: AwkVal, b: AwkVal): boolean {
  if (a instanceof RtColl && b instanceof RtColl) return rt_equal(a, b);
  if (a instanceof RtColl || b instanceof RtColl) return rt_str(a) === rt_str(b);
  return rt_cmp(a, b) === 0;
}
function rt_seq_find(items: AwkVal[], v: AwkVal): number {
  for (let i = 0; i < items.length; i++) if (rt_equal(items[i], v)) return i;
  return -1;
}
// The elements of a List, Set, Queue or Deque; none for anything else.
function rt_elems(c: AwkVal): AwkVal[] {
  return c instanceof RtColl && !c.isDict ? c.items : [];
}
export function rt_contains(c: AwkVal, v: AwkVal): number {
  if (!(c instanceof RtColl)) return 0;
  if (c.isDict) return !(v instanceof RtColl) && c.map.has(c.rkey(v)) ? 1 : 0;
  if (c.native && !(v instanceof RtColl)) return rt_native_contains(c, v) ? 1 : 0;
  return rt_seq_find(c.items, v) >= 0 ? 1 : 0;
}
// The needle as the element type stores it, when that is exact: a value the
// type cannot hold unchanged is in no typed collection (and a search never
// warns or raises).
function rt_native_contains(c: RtColl, v: AwkVal): boolean {
  const type = c.typing()[0];
  if (type === "str") {
    const t = rt_str(v);
    return c.items.some((e) => rt_str(e) === t);
  }
  let want: bigint | number;
  if ((type === "int" || type === "i64") && typeof v === "bigint") want = v;
  else {
    const x = rt_num(v);
    const wide = type === "int" || type === "i64";
    const exact = wide && Math.abs(x) >= 9007199254740992 ? rt_exact_i64(v) : null;
    if (exact !== null) want = exact;
    else {
      const y = rt_coerce_num(type, x);
      if (Number.isNaN(x) || y !== x) return false;
      want = y;
    }
  }
  return c.items.some((e) => (typeof e === "bigint" || typeof want === "bigint" ? typeof e !== "object" && rt_big_eq(e, want) : rt_num(e) === want));
}
function rt_big_eq(e: AwkVal, want: bigint | number): boolean {
  const a = typeof e === "bigint" ? e : typeof e === "number" && Number.isInteger(e) ? BigInt(e) : null;
  const b = typeof want === "bigint" ? want : Number.isInteger(want) ? BigInt(want) : null;
  return a !== null && b !== null && a === b;
}
export function rt_index_of(c: AwkVal, v: AwkVal): number {
  return rt_seq_find(rt_elems(c), v);
}
// Scalars both numeric compare as numbers, other scalars as bytes, anything
// holding a collection by its text.
function rt_sort_cmp(a: AwkVal, b: AwkVal): number {
  const scalar = (v: AwkVal) => !(v instanceof RtColl) && !(v instanceof RtStruct) && !(v instanceof RtFn);
  if (scalar(a) && scalar(b)) {
    if (rt_is_numeric(a) && rt_is_numeric(b)) {
      const p = rt_num(a);
      const q = rt_num(b);
      return p === q ? 0 : p < q ? -1 : 1;
    }
    const s = rt_str(a);
    const t = rt_str(b);
    return s < t ? -1 : s > t ? 1 : 0;
  }
  const s = rt_elem_text(a);
  const t = rt_elem_text(b);
  return s < t ? -1 : s > t ? 1 : 0;
}
// A bottom-up stable merge sort over runs in a fixed order, so that even an
// inconsistent comparison (NaN) gives the interpreter's one result.
export function rt_sort(c: AwkVal): RtColl {
  const a = rt_elems(c).slice();
  const n = a.length;
  for (let w = 1; w < n; w *= 2) {
    for (let m = n - 1 - w; m >= 0; m -= 2 * w) {
      if (rt_sort_cmp(a[m], a[m + 1]) <= 0) continue;
      const lo = Math.max(m - w + 1, 0);
      const hi = m + w;
      const left = a.slice(lo, m + 1);
      let i = 0;
      let j = m + 1;
      let k = lo;
      while (i < left.length && j <= hi) a[k++] = rt_sort_cmp(left[i], a[j]) <= 0 ? left[i++] : a[j++];
      while (i < left.length) a[k++] = left[i++];
    }
  }
  return rt_coll("List", a);
}
export function rt_reverse(c: AwkVal): RtColl {
  return rt_coll("List", rt_elems(c).slice().reverse());
}
export function rt_merge(a: AwkVal, b: AwkVal): RtColl {
  const m = new Map<string, AwkVal>();
  for (const c of [a, b]) if (c instanceof RtColl && c.isDict) for (const [k, v] of c.map) m.set(k, rt_share(v));
  return new RtColl("Dict", new RtCollBox([], m));
}
export function rt_extend(a: AwkVal, b: AwkVal): RtColl {
  return rt_coll("List", rt_elems(a).concat(rt_elems(b)));
}
// Bounds truncate toward zero and clamp to the ends; NaN counts as the
// negative NaN arithmetic makes.
function rt_slice_bound(v: AwkVal): number {
  const x = rt_num(v);
  return Number.isNaN(x) ? -Infinity : Math.trunc(x);
}
export function rt_slice(c: AwkVal, lo: AwkVal, hi: AwkVal): RtColl {
  const items = rt_elems(c);
  const l = rt_slice_bound(lo);
  const h = rt_slice_bound(hi);
  const start = l > 0 ? l : 0;
  const stop = h < items.length ? h : items.length;
  return rt_coll("List", start < stop ? items.slice(start, stop) : []);
}
function rt_distinct(acc: AwkVal[], v: AwkVal): void {
  if (rt_seq_find(acc, v) < 0) acc.push(v);
}
function rt_set_of(items: AwkVal[]): RtColl {
  return new RtColl("Set", new RtCollBox(items.map(rt_share), null));
}
export function rt_union(a: AwkVal, b: AwkVal): RtColl {
  const acc: AwkVal[] = [];
  for (const v of rt_elems(a).concat(rt_elems(b))) rt_distinct(acc, v);
  return rt_set_of(acc);
}
export function rt_intersection(a: AwkVal, b: AwkVal): RtColl {
  const acc: AwkVal[] = [];
  if (a instanceof RtColl && b instanceof RtColl) {
    const bs = rt_elems(b);
    for (const v of rt_elems(a)) if (rt_seq_find(bs, v) >= 0) rt_distinct(acc, v);
  }
  return rt_set_of(acc);
}
export function rt_difference(a: AwkVal, b: AwkVal): RtColl {
  const acc: AwkVal[] = [];
  const bs = rt_elems(b);
  for (const v of rt_elems(a)) if (rt_seq_find(bs, v) < 0) rt_distinct(acc, v);
  return rt_set_of(acc);
}
export function rt_is_subset(a: AwkVal, b: AwkVal): number {
  const bs = rt_elems(b);
  return rt_elems(a).every((v) => rt_seq_find(bs, v) >= 0) ? 1 : 0;
}

// ---- Option (Some/None) and Result (Ok/Err) -------------------------------
function rt_optres_tag(v: AwkVal): string {
  if (!(v instanceof RtStruct)) return "";
  const n = v.type.name;
  return n === "Some" || n === "None" || n === "Ok" || n === "Err" ? n : "";
}
function rt_optres_require(v: AwkVal, op: string): string {
  const tag = rt_optres_tag(v);
  if (tag === "") throw new RtError(op + " expects an Option (Some/None) or Result (Ok/Err) value");
  return tag;
}
export function rt_is_some(v: AwkVal): number {
  return rt_optres_tag(v) === "Some" ? 1 : 0;
}
export function rt_is_none(v: AwkVal): number {
  return rt_optres_tag(v) === "None" ? 1 : 0;
}
export function rt_is_ok(v: AwkVal): number {
  return rt_optres_tag(v) === "Ok" ? 1 : 0;
}
export function rt_is_err(v: AwkVal): number {
  return rt_optres_tag(v) === "Err" ? 1 : 0;
}
export function rt_unwrap(v: AwkVal): AwkVal {
  const tag = rt_optres_require(v, "unwrap");
  if (tag === "Some" || tag === "Ok") return rt_fget(v, "value");
  if (tag === "None") throw new RtAbortError("unwrap called on None");
  throw new RtAbortError("unwrap called on Err: " + rt_str(rt_fget(v, "error")));
}
export function rt_unwrap_or(v: AwkVal, dflt: AwkVal): AwkVal {
  const tag = rt_optres_require(v, "unwrap_or");
  return tag === "Some" || tag === "Ok" ? rt_fget(v, "value") : dflt;
}
export function rt_ok_or(v: AwkVal, err: AwkVal): AwkVal {
  const tag = rt_optres_require(v, "ok_or");
  if (tag === "Some") return rt_make_struct("Ok", [rt_fget(v, "value")]);
  if (tag === "None") return rt_make_struct("Err", [err]);
  return v;
}
export function rt_and_then(v: AwkVal, f: AwkVal): AwkVal {
  if (!(f instanceof RtFn)) throw new RtValueError("and_then expects a callable function");
  const tag = rt_optres_require(v, "and_then");
  return tag === "Some" || tag === "Ok" ? f.call([rt_fget(v, "value")]) : v;
}
export function rt_map_err(v: AwkVal, f: AwkVal): AwkVal {
  if (!(f instanceof RtFn)) throw new RtValueError("map_err expects a callable function");
  const tag = rt_optres_require(v, "map_err");
  return tag === "Err" ? rt_make_struct("Err", [f.call([rt_fget(v, "error")])]) : v;
}
// ValuePush and ValueSetPath change a value collection: the result is the
// changed collection, the argument's own storage when nothing shares it.
function rt_value_coll(v: AwkVal): RtColl {
  if (!(v instanceof RtColl)) throw new RtValueError("ombrix: value+COW mutation expects a value collection");
  return v;
}
export function rt_ValuePush(list: AwkVal, v: AwkVal): RtColl {
  const src = rt_value_coll(list);
  if (src.kind !== "List") throw new RtValueError("ombrix: ValuePush expects a value List");
  src.checkWritable("push onto");
  // Converted before the copy: a refused value changes nothing.
  const item = rt_share(src.elem(v));
  const c = src.valueWritable();
  c.wItems("push onto").push(item);
  if (item instanceof RtColl && c.typing()[0] === "str") c.unNative();
  return c;
}
export function rt_ValueSetPath(root: AwkVal, ...rest: AwkVal[]): RtColl {
  const c = rt_value_coll(root).valueWritable();
  if (rest.length < 2) throw new RtValueError("ombrix: cannot assign into an empty key path");
  rt_set_path(c, ...rest);
  return c;
}
