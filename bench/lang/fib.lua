-- Recursive function, as bench/lang/fib.kvr (fib32.kvr with the argument 32).
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
local t0 = os.clock()
io.stderr:write(fib(tonumber(arg[1]) or 27), "\n")
print(string.format("TIME %.6f", os.clock() - t0))
