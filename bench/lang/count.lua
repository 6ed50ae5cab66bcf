-- Counting loop with integer arithmetic, as bench/lang/count.kvr.
local t0 = os.clock()
local i, s = 0, 0
while i < 10000000 do
  s = s + i * 2 - i // 3
  i = i + 1
end
io.stderr:write(s, "\n")
print(string.format("TIME %.6f", os.clock() - t0))
