Quandorexis "A road circuit of four banked bends over two gentle rises"
Move 0 0 0 90
Element "Road straight" 150 0
Element "Road bend" 90 60 5 10
Element "Road straight" 100 0
Element "Road bend" 90 60 -5 10
Element "Road straight" 150 0
Element "Road bend" 90 60 5 10
Element "Road straight" 100 0
Element "Road bend" 90 60 -5 10
Close
