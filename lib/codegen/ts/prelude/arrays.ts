// ---- Edge 4: inout scalars & associative-array parameters -------------------
// An AWK array: subscripts that spell a small non-negative integer live in
// dense storage and iterate first, ascending; every other subscript iterates
// after them in first-insertion order (the interpreter's order).
const RT_DENSE_MAX = 200000000;

function rt_dense_index(k: string): number {
  const n = k.length;
  if (n === 0 || n > 9) return -1;
  const c0 = k.charCodeAt(0);
  if (c0 < 48 || c0 > 57 || (c0 === 48 && n > 1)) return -1;
  let v = 0;
  for (let i = 0; i < n; i++) {
    const c = k.charCodeAt(i);
    if (c < 48 || c > 57) return -1;
    v = v * 10 + (c - 48);
  }
  return v < RT_DENSE_MAX ? v : -1;
}

// The caller's variable as a parameter bound to it sees it: reads and
// writes go through to the variable, so stores the callee (or a function it
// calls) makes by the variable's own name show through the parameter. A
// cell stands for an argument that is no variable, or a left-out one.
// The variable's slot may be frozen: `slot` (given true, freezes it; always
// answers whether it is) is the variable's own flag, or else the
// reference keeps one.
// A declared integer lent to the parameter keeps each store fitted at once
// where it is made (`fit`, see rt_ref_fit; RT_NO_FIT for any other
// variable): put is the store of the callee's code.
export type RtSlot = (freeze: boolean) => boolean;
export const RT_NO_FIT = -2;
export class RtRef {
  private readonly getter: () => AwkVal;
  private readonly setter: (x: AwkVal) => void;
  private readonly slot: RtSlot | undefined;
  private ownFrozen = false;
  readonly fit: number;
  constructor(getter: () => AwkVal, setter: (x: AwkVal) => void, slot?: RtSlot, fit: number = RT_NO_FIT) {
    this.getter = getter;
    this.setter = setter;
    this.slot = slot;
    this.fit = fit;
  }
  get v(): AwkVal {
    return this.getter();
  }
  set v(x: AwkVal) {
    this.setter(x);
  }
  // The store gives what it was given.
  put(x: AwkVal, wrap: boolean, where: string): AwkVal {
    this.setter(this.fit === RT_NO_FIT ? x : rt_ref_fit(x, this.fit, wrap, where));
    return x;
  }
  get frozen(): boolean {
    return this.slot ? this.slot(false) : this.ownFrozen;
  }
  freezeSlot(): void {
    if (this.slot) this.slot(true);
    else this.ownFrozen = true;
  }
}
export function rt_ref(getter: () => AwkVal, setter: (x: AwkVal) => void, slot?: RtSlot, fit?: number): RtRef {
  return new RtRef(getter, setter, slot, fit);
}
// The integer a lent declared integer keeps of a store through the
// reference: -1 a full-width let or global (the digits exactly, else the
// number saturated), 0 a full-width parameter (past the range the overflow
// error), 1 to 6 the narrow widths i8 u8 i16 u16 i32 u32 (past them the
// error, or their low bits under the overflow pragma), 7 a bool (as -1).
const RT_FIT_WIDTHS: [number, boolean][] = [[8, true], [8, false], [16, true], [16, false], [32, true], [32, false]];
function rt_ref_fit(x: AwkVal, code: number, wrap: boolean, where: string): AwkVal {
  if (code === -1 || code === 7) return rt_i64_key(x);
  if (code === 0) return rt_int_fit(x, 0, true, true, wrap, where);
  const [bits, signed] = RT_FIT_WIDTHS[code - 1];
  return Number(rt_int_fit(x, bits, signed, false, wrap, where));
}
// An alias of a collection leaves copy-on-write sharing: what it holds,
// and whatever is stored through it, is shared by later copies as one.
export function rt_alias(getter: () => AwkVal, setter: (x: AwkVal) => void, slot?: RtSlot, fit?: number): RtRef {
  rt_pin(getter());
  return new RtRef(getter, (x: AwkVal) => setter(rt_pin(x)), slot, fit);
}
export function rt_cell(init: AwkVal): RtRef {
  let x: AwkVal = init;
  return new RtRef(
    () => x,
    (y: AwkVal) => {
      x = y;
    },
  );
}

export class RtAwkArray {
  private packed: AwkVal[] = [];
  private packedSet: boolean[] = [];
  private data: Map<string, AwkVal> = new Map<string, AwkVal>();
  private presentCount = 0;
  private liveCount = 0;
  private stranded = false;
  // Used as an array (a membership test, a delete, a walk) while empty: an
  // assignment operand can no longer make the name a scalar.
  used = false;

  get size(): number {
    return this.liveCount + this.data.size;
  }
  private grow(n: number): boolean {
    if (this.packed.length >= n) return true;
    let limit = 16 * (this.data.size + Math.max(this.presentCount, this.liveCount) + 1);
    if (limit < 4097) limit = 4096;
    if (n > limit) return false;
    for (let i = this.packed.length; i < n; i++) {
      this.packed.push(undefined);
      this.packedSet.push(false);
    }
    this.presentCount++;
    if (this.stranded && this.data.size > 0) {
      let remain = false;
      for (const [k, v] of Array.from(this.data)) {
        const i = rt_dense_index(k);
        if (i < 0) continue;
        if (i < this.packed.length) {
          this.packed[i] = v;
          if (!this.packedSet[i]) {
            this.packedSet[i] = true;
            this.liveCount++;
          }
          this.data.delete(k);
        } else remain = true;
      }
      this.stranded = remain;
    }
    return true;
  }
  has(k: string): boolean {
    this.used = true;
    const i = rt_dense_index(k);
    if (i >= 0 && i < this.packed.length && this.packedSet[i]) return true;
    return this.data.has(k);
  }
  get(k: string): AwkVal {
    const i = rt_dense_index(k);
    if (i >= 0 && i < this.packed.length) return this.packed[i];
    return this.data.get(k);
  }
  // A read creates the element, as AWK does.
  ref(k: string): AwkVal {
    if (!this.has(k)) this.set(k, undefined);
    return this.get(k);
  }
  set(k: string, v: AwkVal): AwkVal {
    const i = rt_dense_index(k);
    if (i >= 0 && !this.data.has(k) && this.grow(i + 1)) {
      this.packed[i] = v;
      if (!this.packedSet[i]) {
        this.packedSet[i] = true;
        this.liveCount++;
      }
      return v;
    }
    if (i >= 0) this.stranded = true;
    this.data.set(k, v);
    return v;
  }
  delete(k: string): void {
    this.used = true;
    const i = rt_dense_index(k);
    if (i >= 0 && i < this.packed.length && this.packedSet[i]) {
      this.packedSet[i] = false;
      this.packed[i] = undefined;
      this.liveCount--;
      return;
    }
    this.data.delete(k);
  }
  clear(): void {
    this.used = true;
    this.packed = [];
    this.packedSet = [];
    this.data.clear();
    this.presentCount = 0;
    this.liveCount = 0;
    this.stranded = false;
  }
  keys(): string[] {
    this.used = true;
    const out: string[] = [];
    for (let i = 0; i < this.packed.length; i++) if (this.packedSet[i]) out.push(String(i));
    for (const k of this.data.keys()) out.push(k);
    return out;
  }
}

// An array name that an assignment operand (name=value) reached before the
// program used it as an array: the name is a scalar from then on, as the
// interpreter's variable is. Its length is the text's; any array use fails.
export class RtScalarArray extends RtAwkArray {
  constructor(readonly value: AwkVal) {
    super();
  }
  get size(): number {
    return rt_length(rt_str(this.value));
  }
  has(_k: string): boolean {
    throw rt_scalar_as_array();
  }
  get(_k: string): AwkVal {
    throw rt_scalar_as_array();
  }
  ref(_k: string): AwkVal {
    throw rt_scalar_as_array();
  }
  set(_k: string, _v: AwkVal): AwkVal {
    throw rt_scalar_as_array();
  }
  delete(_k: string): void {
    throw rt_scalar_as_array();
  }
  clear(): void {
    throw rt_scalar_as_array();
  }
  keys(): string[] {
    throw rt_scalar_as_array();
  }
}
function rt_scalar_as_array(): RtValueError {
  return new RtValueError("can't assign to a scalar; it's used as an array");
}
// An array argument bound to an array parameter.
export function rt_array_arg(a: RtAwkArray): RtAwkArray {
  if (a instanceof RtScalarArray) throw new RtValueError("array parameter received a scalar argument");
  return a;
}
// An assignment operand or -v naming ENVIRON or ARGV.
export function rt_array_name_assign(name: string): void {
  throw new RtValueError("can't assign to " + name + "; it's an array");
}
// An assignment operand to an array name: refused once the name is an
// array, else the name becomes the scalar.
export function rt_operand_array(a: RtAwkArray, name: string, value: AwkVal): RtAwkArray {
  if (!(a instanceof RtScalarArray) && (a.size > 0 || a.used)) throw new RtValueError("can't assign to " + name + "; it's an array");
  return new RtScalarArray(value);
}

// The subscript text of a value: dense numbers directly, other numbers by
// CONVFMT as any conversion.
export function rt_key(v: AwkVal): string {
  if (typeof v === "number" && Number.isInteger(v) && v >= 0 && v < RT_DENSE_MAX) return String(v);
  return rt_str(v);
}
