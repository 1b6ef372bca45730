RT.ARGV = new RtAwkArray();
RT.ENVIRON = new RtAwkArray();
// The hosts hand over the environment and the operands decoded from UTF-8;
// the program sees their bytes, as strings hold bytes everywhere else.
for (const [k, v] of Object.entries(rt_environ())) RT.ENVIRON.set(rt_utf8_encode(k), rt_strnum(rt_utf8_encode(v)));
RT.ARGV.set("0", "ombrix");
// The operands the module was started with are ARGV[1] on.
{
  const rt_operands = rt_argv();
  for (let i = 0; i < rt_operands.length; i++) RT.ARGV.set(String(i + 1), rt_strnum(rt_utf8_encode(rt_operands[i])));
  RT.ARGC = rt_operands.length + 1;
}
