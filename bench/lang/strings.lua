-- String building, as bench/lang/strings.kvr.
local t0 = os.clock()
local n, total = 0, 0
while n < 20000 do
  local s = ""
  local i = 0
  while i < 50 do
    s = s .. tostring(i)
    s = s .. ","
    i = i + 1
  end
  total = total + #s
  n = n + 1
end
io.stderr:write(total, "\n")
print(string.format("TIME %.6f", os.clock() - t0))
