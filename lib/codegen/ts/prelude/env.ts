RT.ARGV = new RtAwkArray();
RT.ENVIRON = new RtAwkArray();
for (const [k, v] of Object.entries(rt_environ())) RT.ENVIRON.set(k, rt_strnum(v));
RT.ARGV.set("0", "ombrix");
// The operands the module was started with are ARGV[1] on.
{
  const rt_operands = rt_argv();
  for (let i = 0; i < rt_operands.length; i++) RT.ARGV.set(String(i + 1), rt_strnum(rt_operands[i]));
  RT.ARGC = rt_operands.length + 1;
}
