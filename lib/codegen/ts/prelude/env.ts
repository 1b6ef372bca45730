RT.ARGV = new RtAwkArray();
RT.ENVIRON = new RtAwkArray();
for (const [k, v] of Object.entries(rt_environ())) RT.ENVIRON.set(k, rt_strnum(v));
RT.ARGV.set("0", "awk");
