
// Function values that may wait, in modules that have one: such a value's
// call is a Promise, awaited wherever a function value is called, and the
// built-ins that call the function they are given wait for each call in
// turn, in the order the synchronous ones call it.
export function rt_fn_async(call: (args: AwkVal[]) => Promise<AwkVal>, params: string[] = []): RtFn {
  return new RtFn(call as unknown as (args: AwkVal[]) => AwkVal, params);
}
export async function rt_map_async(c: AwkVal, f: AwkVal): Promise<AwkVal> {
  const tag = rt_optres_tag(c);
  if (tag !== "") {
    if (!(f instanceof RtFn)) throw new RtValueError("map expects a callable function");
    if (tag === "Some" || tag === "Ok") return rt_make_struct(tag, [await f.call([rt_fget(c, "value")])]);
    return c;
  }
  const [items, fn] = rt_hof_list("map", c, f);
  const out: AwkVal[] = [];
  for (const v of items) out.push(await fn.call([rt_share(v)]));
  return rt_coll("List", out);
}
export async function rt_filter_async(c: AwkVal, f: AwkVal): Promise<RtColl> {
  const [items, fn] = rt_hof_list("filter", c, f);
  const out: AwkVal[] = [];
  for (const v of items) if (rt_bool(await fn.call([rt_share(v)]))) out.push(v);
  return rt_coll("List", out);
}
export async function rt_reduce_async(c: AwkVal, init: AwkVal, f: AwkVal): Promise<AwkVal> {
  const [items, fn] = rt_hof_list("reduce", c, f);
  let acc: AwkVal = init;
  for (const v of items) acc = await fn.call([acc, rt_share(v)]);
  return acc;
}
export async function rt_find_async(c: AwkVal, f: AwkVal): Promise<AwkVal> {
  if (c instanceof RtBytes) return rt_bytes_find(c, f, 0);
  const [items, fn] = rt_hof_list("find", c, f);
  for (const v of items) if (rt_bool(await fn.call([rt_share(v)]))) return rt_make_struct("Some", [rt_share(v)]);
  return rt_make_struct("None", []);
}
export async function rt_and_then_async(v: AwkVal, f: AwkVal): Promise<AwkVal> {
  if (!(f instanceof RtFn)) throw new RtValueError("and_then expects a callable function");
  const tag = rt_optres_require(v, "and_then");
  return tag === "Some" || tag === "Ok" ? await f.call([rt_fget(v, "value")]) : v;
}
export async function rt_map_err_async(v: AwkVal, f: AwkVal): Promise<AwkVal> {
  if (!(f instanceof RtFn)) throw new RtValueError("map_err expects a callable function");
  const tag = rt_optres_require(v, "map_err");
  return tag === "Err" ? rt_make_struct("Err", [await f.call([rt_fget(v, "error")])]) : v;
}
