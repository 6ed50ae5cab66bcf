-- A loop reading and writing variables, as bench/lang/globals.kvr (Lua's locals, its fastest).
local t0 = os.clock()
local total, step, i = 0, 3, 0
while i < 10000000 do
  total = total + step
  step = 7 - step
  i = i + 1
end
io.stderr:write(total, "\n")
print(string.format("TIME %.6f", os.clock() - t0))
