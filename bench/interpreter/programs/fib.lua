-- Fib(27) by plain recursion: 635,621 calls of a function of one integer.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local t0 = os.clock()
local result = fib(27)
local elapsed = (os.clock() - t0) * 1e6
print(result)
print(string.format("elapsed_us\t%.0f", elapsed))
