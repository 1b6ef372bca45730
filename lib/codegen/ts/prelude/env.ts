// The special variables as a run starts, before its options, operands and
// code change them: what every hatched task and actor starts from, with an
// environment read afresh and no operands.
const rt_specials_start = Object.assign({}, RT);
function rt_environ_array(): RtAwkArray {
  const env = new RtAwkArray();
  // The hosts hand over the environment and the operands decoded from UTF-8;
  // the program sees their bytes, as strings hold bytes everywhere else.
  for (const [k, v] of Object.entries(rt_environ())) env.set(rt_utf8_encode(k), rt_strnum(rt_utf8_encode(v)));
  return env;
}
export function rt_fresh_specials(): typeof RT {
  const argv = new RtAwkArray();
  argv.set("0", "ombrix");
  return Object.assign({}, rt_specials_start, { ARGV: argv, ENVIRON: rt_environ_array() });
}
RT.ARGV = new RtAwkArray();
RT.ENVIRON = rt_environ_array();
RT.ARGV.set("0", "ombrix");
// The operands the module was started with are ARGV[1] on.
{
  const rt_operands = rt_argv();
  for (let i = 0; i < rt_operands.length; i++) RT.ARGV.set(String(i + 1), rt_strnum(rt_utf8_encode(rt_operands[i])));
  RT.ARGC = rt_operands.length + 1;
}
