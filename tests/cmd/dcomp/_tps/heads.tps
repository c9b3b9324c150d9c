LM3=2
0 0 0
1 2 3
ID=fly one
LM3 =2
1 1 1
2 2 2
ID=fly four
