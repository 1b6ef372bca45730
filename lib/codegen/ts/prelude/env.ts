RT.ARGV = new RtAwkArray();
// The hosts hand over the environment and the operands decoded from UTF-8;
// the program sees their bytes, as strings hold bytes everywhere else. A
// hatched task reads its own again as it starts.
function rt_environ_array(): RtAwkArray {
  const env = new RtAwkArray();
  for (const [k, v] of Object.entries(rt_environ())) env.set(rt_utf8_encode(k), rt_strnum(rt_utf8_encode(v)));
  return env;
}
RT.ENVIRON = rt_environ_array();
RT.ARGV.set("0", "ombrix");
// The operands the module was started with are ARGV[1] on.
{
  const rt_operands = rt_argv();
  for (let i = 0; i < rt_operands.length; i++) RT.ARGV.set(String(i + 1), rt_strnum(rt_utf8_encode(rt_operands[i])));
  RT.ARGC = rt_operands.length + 1;
}
