-- Integer arithmetic with a bitwise And in a loop, as bench/lang/arith.kvr.
local t0 = os.clock()
local i, s = 0, 0
while i < 30000000 do
  s = (s * 31 + i) & 1048575
  i = i + 1
end
io.stderr:write(s, "\n")
print(string.format("TIME %.6f", os.clock() - t0))
