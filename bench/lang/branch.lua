-- A loop of If/Else with comparisons, as bench/lang/branch.kvr.
local t0 = os.clock()
local i, a, b = 0, 0, 0
while i < 20000000 do
  if i - i // 3 * 3 == 0 then
    a = a + 1
  else
    if i > 10000000 then
      b = b + 2
    else
      b = b - 1
    end
  end
  i = i + 1
end
io.stderr:write(a, " ", b, "\n")
print(string.format("TIME %.6f", os.clock() - t0))
