# cmake -DIN=FILE -DOUT=FILE -P crlf-text.cmake
# Copies a text file with every line ending in a carriage return and a line
# feed, whatever its lines ended with before.
file(READ "${IN}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUT}" "${text}")
