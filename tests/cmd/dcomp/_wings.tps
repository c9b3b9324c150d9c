LM=4
1.0 2.0
3.5 2.0
3.0 4.25
1.5 4.0
IMAGE=wing_a.jpg
COMMENT=palm leaf
ID=fly one
LM=4
1.1 2.1
9999 9999
3.1 4.3
1.4 4.1
ID=fly two  
LM=4
0.9 1.9
3.4 2.2
2.9 4.0
1.6 3.9
ID = fly three
