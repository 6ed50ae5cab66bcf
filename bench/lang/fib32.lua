-- Recursive function, as bench/lang/fib32.kvr.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local t0 = os.clock()
io.stderr:write(fib(32), "\n")
print(string.format("TIME %.6f", os.clock() - t0))
