lm=3
0 0
1 0
1 1
id=fly two
LM=3
0 0.5
1 0.5
1.5 1
IMAGE=lm_photo.jpg
ID=fly four
